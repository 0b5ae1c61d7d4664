# The Python module against the tool: its dicts are the tool's JSON lines, for every file of
# the sample library, read locally and over the loopback server; its arguments are checked;
# a file's fault is its report; the GIL is let go while a run reads.
import os
import pathlib
import socket
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

import whichmodel
from whichmodel import _whichmodel
from conftest import cli_lines, write_large_headers


def test_version_is_the_tools():
    import subprocess
    from conftest import WHICHMODEL

    shown = subprocess.run([WHICHMODEL, "--version"], capture_output=True, text=True).stdout
    assert shown.split() == ["whichmodel", whichmodel.__version__]


def test_examine_is_the_line_of_each_sample_file(samples):
    root, files = samples
    for name in files:
        path = str(root / name)
        line = cli_lines(path)[0]
        assert whichmodel.examine(path) == line, name
    # The tensors and the detector's record, as --tensors and --record give them.
    for name in ("diffusion_models/flux1-dev.safetensors", "vae/ae.safetensors",
                 "diffusion_models/flux1-dev-Q4_0.gguf"):
        path = str(root / name)
        assert whichmodel.examine(path, tensors=True, record=True) == \
            cli_lines("--tensors", "--record", path)[0]
    assert whichmodel.examine(pathlib.Path(root / files[0])) == cli_lines(str(root / files[0]))[0]


def test_examine_is_the_line_of_each_sample_url(samples, served):
    _, files = samples
    for name in files:
        url = f"{served.url}/{name}"
        assert whichmodel.examine(url) == cli_lines(url)[0], name


def test_examine_reads_the_hub_shorthand_from_hf_endpoint(served, monkeypatch):
    monkeypatch.setenv("HF_ENDPOINT", served.url)
    location = "hf:black-forest-labs/FLUX.1-dev/diffusion_models/flux1-dev.safetensors"
    report = whichmodel.examine(location)
    assert report["family"]["id"] == "flux1_dev"
    assert report == cli_lines(location, env=dict(os.environ))[0]


def test_a_whole_repository_is_scanned_as_the_tool_lists_it(samples, served, monkeypatch):
    monkeypatch.setenv("HF_ENDPOINT", served.url)
    got = list(whichmodel.scan(["hf:me/samples@main"]))
    assert got == cli_lines("hf:me/samples@main", env=dict(os.environ))
    assert len(got) == len([n for n in samples[1] if n.endswith((".safetensors", ".gguf", ".ckpt"))]) + 1
    with pytest.raises(ValueError, match="scan"):
        whichmodel.examine("hf:me/samples")


@pytest.mark.parametrize("jobs,budget", [(None, None), (1, None), (4, "64M"), (8, 1 << 20)])
def test_scan_is_the_tools_run_over_the_library(samples, jobs, budget):
    root, _ = samples
    # The library folder, a file named again through another path, and one that is not there.
    locations = [str(root), str(root / "vae" / "ae.safetensors"), str(root / "missing.gguf")]
    options = ["--memory-budget", str(budget)] if budget else []
    options += ["-j", str(jobs)] if jobs else []
    got = list(whichmodel.scan(locations, jobs=jobs, memory_budget=budget))
    assert got == cli_lines(*options, *locations)
    assert got[-1]["type"] == "summary" and len(got) > 30


def test_scan_walks_as_the_tool_does(samples):
    root, _ = samples
    cases = [
        (dict(max_depth=1), ["--max-depth", "1"]),
        (dict(exclude=["*.gguf", "loras"]), ["--exclude", "*.gguf", "--exclude", "loras"]),
        (dict(exclude="vae", hidden=True), ["--exclude", "vae", "--hidden"]),
    ]
    for options, arguments in cases:
        assert list(whichmodel.scan([str(root)], **options)) == cli_lines(*arguments, str(root))


def test_scan_over_urls_is_the_tools(samples, served):
    _, files = samples
    urls = [f"{served.url}/{name}" for name in files] + [f"{served.url}/not/there.safetensors"]
    assert list(whichmodel.scan(urls, jobs=4)) == cli_lines("-j", "4", *urls)


def test_a_file_that_cannot_be_read_is_its_report(tmp_path):
    empty = tmp_path / "empty.safetensors"
    empty.write_bytes(b"")
    garbage = tmp_path / "garbage.gguf"
    garbage.write_bytes(b"GGUF\xff\xff\xff\xff" + b"\0" * 64)
    cases = [str(tmp_path / "missing.safetensors"), str(empty), str(garbage),
             "http://127.0.0.1:9/refused.safetensors", "hf:no-path"]
    for location in cases:
        report = whichmodel.examine(location, connect_timeout=2)
        assert report["outcome"] != "read", location
        assert report == cli_lines("--connect-timeout", "2", location)[0], location


def test_a_folder_of_several_files_is_for_scan(samples):
    with pytest.raises(ValueError, match="scan"):
        whichmodel.examine(str(samples[0]))


@pytest.mark.parametrize("call", [
    lambda: whichmodel.examine(3),
    lambda: whichmodel.examine(b"samples/vae/ae.safetensors"),
    lambda: whichmodel.examine(None),
    lambda: whichmodel.examine("x.safetensors", tensors="yes"),
    lambda: whichmodel.examine("x.safetensors", recursive=True),
    lambda: whichmodel.scan("samples"),
    lambda: whichmodel.scan(pathlib.Path("samples")),
    lambda: whichmodel.scan(5),
    lambda: whichmodel.scan(["a.gguf", 7]),
    lambda: whichmodel.scan(["a.gguf"], jobs="4"),
    lambda: whichmodel.scan(["a.gguf"], jobs=2.0),
    lambda: whichmodel.scan(["a.gguf"], memory_budget=1.5),
    lambda: whichmodel.scan(["a.gguf"], max_depth="1"),
    lambda: whichmodel.scan(["a.gguf"], exclude=[1]),
    lambda: whichmodel.scan(["a.gguf"], stall_timeout="5"),
    lambda: whichmodel.set_memory_budget(1.5),
])
def test_a_wrong_argument_type_is_a_type_error(call):
    with pytest.raises(TypeError):
        call()


@pytest.mark.parametrize("call", [
    lambda: whichmodel.scan(["a.gguf"], jobs=0),
    lambda: whichmodel.scan(["a.gguf"], jobs=257),
    lambda: whichmodel.scan(["a.gguf"], memory_budget="lots"),
    lambda: whichmodel.scan(["a.gguf"], memory_budget=0),
    lambda: whichmodel.scan(["a.gguf"], connect_timeout=0),
    lambda: whichmodel.set_memory_budget("lots"),
    lambda: whichmodel.set_memory_budget(0),
])
def test_a_value_the_tool_refuses_is_a_value_error(call):
    with pytest.raises(ValueError):
        call()


def test_hashes_are_the_tools(samples, tmp_path, monkeypatch):
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path / "cache"))
    path = str(samples[0] / "upscale_models/RealESRGAN_x4plus.safetensors")
    report = whichmodel.examine(path, hashes=["sha256", "autov3"])
    assert report == cli_lines("--hash=sha256,autov3", path, env=dict(os.environ))[0]
    assert len(report["hashes"]["sha256"]) == 64 and report["hashes"]["crc32"] is None
    assert whichmodel.examine(path, hashes=True)["hashes"]["crc32"]
    assert whichmodel.examine(path)["hashes"] is None
    with pytest.raises(ValueError):
        whichmodel.examine(path, hashes=["md5"])
    with pytest.raises(TypeError):
        list(whichmodel.scan([path], hashes=[1]))


def test_threads_run_while_a_scan_waits_on_the_network():
    # A server that takes the connection and never answers: the fetch waits for its timeout.
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(16)
    url = f"http://127.0.0.1:{silent.getsockname()[1]}/slow.safetensors"
    try:
        reports = []
        scanning = threading.Thread(target=lambda: reports.extend(
            whichmodel.scan([url], stall_timeout=0.6, fetch_timeout=0.6)))
        start = time.monotonic()
        scanning.start()
        last, longest, beats = start, 0.0, 0
        while scanning.is_alive():
            now = time.monotonic()
            longest, last, beats = max(longest, now - last), now, beats + 1
        took = time.monotonic() - start
    finally:
        silent.close()
    assert reports[0]["outcome"] != "read"
    # This thread went on all through the scan: never held for more than a fraction of it.
    assert took >= 0.5
    assert longest < took / 4, (longest, took)
    assert beats > 1000


def test_every_threads_reads_share_the_processes_memory_budget(tmp_path):
    # Headers of 8 MiB of tiny tensors, each counted at 128 MiB: within 200 MiB, the reads of
    # eight threads' examine() calls and of a scan at -j 8 come one at a time, however many
    # ask at once; the default budget is back once set to None.
    paths = write_large_headers(tmp_path, 8, 8 << 20)
    whichmodel.set_memory_budget("200M")
    try:
        assert whichmodel.memory_budget() == 200 << 20
        _whichmodel.budget_held()
        with ThreadPoolExecutor(8) as pool:
            reports = list(pool.map(whichmodel.examine, paths))
        reports += list(whichmodel.scan(paths, jobs=8))[:-1]
        most, now = _whichmodel.budget_held()
    finally:
        whichmodel.set_memory_budget(None)
    assert [report["outcome"] for report in reports] == ["read"] * 16
    assert 128 << 20 < most <= 200 << 20
    assert now == 0
    assert whichmodel.memory_budget() == _whichmodel.memory_budget() > 200 << 20
