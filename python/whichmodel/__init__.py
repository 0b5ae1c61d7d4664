"""What a model weights file is, from its header alone.

whichmodel tells, from a model file's header alone (the JSON header of .safetensors, the
binary header of .gguf), which family of image or video generation model it holds (Stable
Diffusion 1.5 to Flux.2, Qwen-Image, Wan 2.2, HunyuanVideo, LTX-2, ...), what kind of file it
is (a checkpoint, a diffusion model, a VAE, a text encoder, a LoRA, a ControlNet, an upscaler)
and what a generator needs beside it: the VAE and text encoders, and the recommended size,
steps, guidance and sampler. The weights are never read, so it answers at once on
multi-gigabyte files, and over HTTP it asks only for the header's byte ranges.

A location is a local file or folder (folders are walked for .safetensors, .sft, .gguf, .ckpt
and .pt files), an http(s) URL, a shard index (*.safetensors.index.json), or the hub
shorthand hf:OWNER/REPO/PATH[@REVISION] -- or hf:OWNER/REPO[@REVISION] for every model file
of a whole repository, listed through the hub's API. HF_ENDPOINT names another hub; HF_TOKEN
(or the first line of the file WHICHMODEL_TOKEN_FILE names) gives the token, sent only to
the host a location names.

    examine(location)   -> the report of one location, a dict
    scan(locations)     -> the reports of many, in order, then the summary
    set_memory_budget() -> the memory all of this process's reads share, every thread's

The headers being read at once by all the examine() and scan() calls of a process, on every
thread, take at most the memory budget between them (1 GiB, or a quarter of the memory when
that is less, until set_memory_budget() says otherwise): each file counts the most its header
may need, known from its first bytes, and waits for its turn; one needing more than the whole
budget is read alone. The weights are never read, whatever the budget.

Each report is the dict of a line of `whichmodel --json` (its schema is
whichmodel-lines.schema.json, installed with the tool): "outcome" says whether the file could
be read ("read", or why not), then "format", "kind", "family", "companions" (each with the
files of the scan that provide it), "placement", "settings", "contents" and, as asked,
"detector" and "tensors". A file that cannot be read is a report with its outcome, never an
exception. whichmodel.dask maps examine over a dask.bag, for a hub's worth of files.
"""

from __future__ import annotations

import json
import os
from typing import Any, Dict, Iterable, Iterator, Optional, Union

from . import _whichmodel

__all__ = ["examine", "scan", "set_memory_budget", "memory_budget", "__version__"]

__version__: str = _whichmodel.header_version

Location = Union[str, "os.PathLike[str]"]

_MAX_JOBS = 256


def _location(value: Any, what: str) -> str:
    if isinstance(value, str):
        return value
    if isinstance(value, os.PathLike):
        path = os.fspath(value)
        if isinstance(path, str):
            return path
    raise TypeError(f"{what} must be a str or an os.PathLike of str, not {type(value).__name__}")


def _locations(values: Any) -> list:
    if isinstance(values, (str, bytes, os.PathLike)):
        raise TypeError("scan() takes an iterable of locations, not a single location; "
                        "use examine() for one")
    try:
        items = list(values)
    except TypeError:
        raise TypeError(f"locations must be an iterable of str, not {type(values).__name__}") from None
    return [_location(item, "each location") for item in items]


def _flag(value: Any, name: str) -> bool:
    if not isinstance(value, bool):
        raise TypeError(f"{name} must be a bool, not {type(value).__name__}")
    return value


def _jobs(value: Any) -> Optional[int]:
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"jobs must be an int, not {type(value).__name__}")
    if not 1 <= value <= _MAX_JOBS:
        raise ValueError(f"jobs takes a whole number from 1 to {_MAX_JOBS}, not {value}")
    return value


def _budget(value: Any) -> Optional[int]:
    if value is None:
        return None
    if isinstance(value, str):
        size = _whichmodel.parse_byte_size(value)
        if size is None:
            raise ValueError(f"memory_budget takes a size such as '512M' or '2G', not {value!r}")
        return size
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"memory_budget must be an int of bytes or a str such as '512M', "
                        f"not {type(value).__name__}")
    if not 1 <= value < 2**64:
        raise ValueError(f"memory_budget must be above 0 bytes, not {value}")
    return value


def set_memory_budget(size: Union[int, str, None]) -> None:
    """The memory the headers read at once by this process may take, all its threads'
    examine() and scan() calls together: an int of bytes or a str such as '512M' or '2G'
    (as --memory-budget reads it); None for the default (1 GiB, or a quarter of the memory
    when that is less). Reads already under way keep their room; the next ones are weighed
    against the new budget. A Dask worker's is set by examine_bag(memory_budget=...)."""
    _whichmodel.set_memory_budget(_budget(size))


def memory_budget() -> int:
    """The memory, in bytes, the headers read at once by this process may take."""
    return _whichmodel.memory_budget()


def _seconds(value: Any, name: str) -> float:
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"{name} must be a number of seconds, not {type(value).__name__}")
    if not 0.001 <= value <= 1e6:
        raise ValueError(f"{name} takes a number of seconds from 0.001 to 1000000, not {value}")
    return float(value)


_HASHES = ("sha256", "autov1", "autov2", "autov3", "crc32")


def _hashes(value: Any) -> str:
    """The hashes asked for, as --hash=LIST names them: "" for none, all five for True."""
    if value is None or value is False:
        return ""
    if value is True:
        return ",".join(_HASHES)
    if isinstance(value, str):
        value = [value]
    names = []
    for name in value:
        if not isinstance(name, str):
            raise TypeError(f"hashes must hold str names, not {type(name).__name__}")
        if name not in _HASHES:
            raise ValueError(f"hashes takes {', '.join(_HASHES)}, not {name!r}")
        names.append(name)
    if not names:
        raise ValueError("hashes names none of " + ", ".join(_HASHES))
    return ",".join(names)


def _checked(tensors: Any, record: Any, jobs: Any = None, memory_budget: Any = None,
             hidden: Any = False, max_depth: Any = None, exclude: Any = (),
             connect_timeout: Any = 10, stall_timeout: Any = 30,
             fetch_timeout: Any = 300) -> tuple:
    """The run's options as the native part takes them, each one checked."""
    if max_depth is not None and (isinstance(max_depth, bool) or not isinstance(max_depth, int)):
        raise TypeError(f"max_depth must be an int, not {type(max_depth).__name__}")
    if max_depth is not None and not 0 <= max_depth < 2**32:
        raise ValueError(f"max_depth must be a whole number of levels, not {max_depth}")
    if isinstance(exclude, str):
        exclude = [exclude]
    excludes = []
    for glob in exclude:
        if not isinstance(glob, str):
            raise TypeError(f"exclude must hold str globs, not {type(glob).__name__}")
        excludes.append(glob)
    return (_flag(tensors, "tensors"), _flag(record, "record"), _jobs(jobs),
            _budget(memory_budget), _flag(hidden, "hidden"), max_depth, excludes,
            _seconds(connect_timeout, "connect_timeout"),
            _seconds(stall_timeout, "stall_timeout"), _seconds(fetch_timeout, "fetch_timeout"))


def examine(location: Location, *, tensors: bool = False, record: bool = False,
            hashes: Optional[Iterable[str]] = None, **options: Any) -> Dict[str, Any]:
    """The report of one location: the dict of its line of `whichmodel --json LOCATION`.

    location: a file, a diffusers folder, a shard index, a URL or hf:OWNER/REPO/PATH[@REV].
    tensors: list every tensor (its name, shape and type) under "tensors".
    record: give the detector module's record under "detector".
    hashes: True for every hash, or names of "sha256", "autov1", "autov2", "autov3",
    "crc32": read the whole file for them, as --hash does (kept in the tool's cache).
    options: the timeouts as scan() takes them (connect_timeout, stall_timeout,
    fetch_timeout).

    A file that cannot be read is a report whose "outcome" says why. A location that leads to
    several model files (a folder of them, a whole repository) is a ValueError: scan() it.
    The GIL is released while the file is read; its header takes its room in the process's
    memory budget (set_memory_budget()), shared with every other thread's calls.
    """
    wanted = _hashes(hashes)
    path = _location(location, "location")
    unknown = set(options) - {"connect_timeout", "stall_timeout", "fetch_timeout"}
    if unknown:
        raise TypeError(f"examine() got an unexpected keyword argument {sorted(unknown)[0]!r}")
    lines, told, _ = _whichmodel.scan_lines([path], *_checked(tensors, record, jobs=1, **options),
                                            hashes=wanted)
    reports = [json.loads(line) for line in lines[:-1]]
    if len(reports) != 1:
        why = f" ({told.strip()})" if told.strip() and not reports else ""
        raise ValueError(f"{path!r} leads to {len(reports)} model files, not one; "
                         f"use scan(){why}")
    return reports[0]


def scan(locations: Iterable[Location], *, jobs: Optional[int] = None,
         memory_budget: Union[int, str, None] = None, tensors: bool = False,
         record: bool = False, hashes: Optional[Iterable[str]] = None, hidden: bool = False,
         max_depth: Optional[int] = None, exclude: Iterable[str] = (),
         connect_timeout: float = 10, stall_timeout: float = 30,
         fetch_timeout: float = 300) -> Iterator[Dict[str, Any]]:
    """The reports of `whichmodel --json LOCATIONS`, one dict per line, the summary last.

    The same walk (folders for model files; hidden, max_depth and exclude as --hidden,
    --max-depth and --exclude), the same dedupe (a location named twice is reported once, a
    file reached by a link too), the same library view (each model's companions looked for
    among all the files), in the tool's order. jobs: files read at once (default: the cores,
    at most 16); memory_budget: bytes (or '512M', '2G') the headers this scan reads may take
    at once (default: 1 GiB, or a quarter of the memory when that is less), within the
    process's budget that every call shares (set_memory_budget()). The timeouts are the
    tool's, in seconds. hashes: as examine() takes them, for every file.

    The arguments are checked at once (TypeError, ValueError). As the tool does, the run
    reads every file before the first report is given, since a model's companions are
    looked for among all of them; it is made when the iterator is first asked, with the GIL
    released. The last dict is {"type": "summary", ...}.
    """
    wanted = _hashes(hashes)
    paths = _locations(locations)
    checked = _checked(tensors, record, jobs, memory_budget, hidden, max_depth, exclude,
                       connect_timeout, stall_timeout, fetch_timeout)
    return _reports(paths, checked, wanted)


def _reports(paths: list, checked: tuple, wanted: str) -> Iterator[Dict[str, Any]]:
    lines, _, _ = _whichmodel.scan_lines(paths, *checked, hashes=wanted)
    for line in lines:
        yield json.loads(line)
