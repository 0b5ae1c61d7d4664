# What the module's tests share: the sample library, made once, and the loopback server
# serving it, both from the build's own programs (named in the environment by ctest).
import json
import os
import pathlib
import struct
import subprocess

import pytest

WHICHMODEL = os.environ["WHICHMODEL_BIN"]
MAKE_SAMPLES = os.environ["MAKE_SAMPLES_BIN"]
SERVE_FOLDER = os.environ["SERVE_FOLDER_BIN"]


def cli_lines(*arguments, env=None):
    """The dicts of `whichmodel --json ARGUMENTS`' lines."""
    done = subprocess.run([WHICHMODEL, "--json", *arguments], capture_output=True, text=True,
                          env=env, check=False)
    assert done.returncode in (0, 1), done.stderr
    return [json.loads(line) for line in done.stdout.splitlines()]


@pytest.fixture(scope="session")
def samples(tmp_path_factory):
    """The sample library's folder, and its model files by path below it."""
    root = tmp_path_factory.mktemp("library") / "samples"
    subprocess.run([MAKE_SAMPLES, str(root)], check=True, capture_output=True)
    files = sorted(p.relative_to(root).as_posix() for p in root.rglob("*") if p.is_file())
    return root, files


class Served:
    """A folder served by serve_folder on a loopback address, until stopped."""

    def __init__(self, folder):
        self.process = subprocess.Popen([SERVE_FOLDER, str(folder)], stdout=subprocess.PIPE,
                                        text=True)
        self.url = self.process.stdout.readline().strip()
        assert self.url.startswith("http://127.0.0.1:"), self.url

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


@pytest.fixture(scope="session")
def served(samples):
    server = Served(samples[0])
    yield server
    server.stop()


def write_large_headers(folder, count, header_bytes):
    """`count` paths of a safetensors file whose header is `header_bytes` or a little more of
    one-element tensors with short names, the header the readers need the most memory for
    per byte."""
    entries, offset, length = [], 0, 2
    while length < header_bytes:
        entries.append(f'"t{len(entries)}":{{"dtype":"F16","shape":[1],'
                       f'"data_offsets":[{offset},{offset + 2}]}}')
        length += len(entries[-1]) + 1
        offset += 2
    header = ("{" + ",".join(entries) + "}").encode()
    paths = [str(pathlib.Path(folder) / f"large-{i:02d}.safetensors") for i in range(count)]
    with open(paths[0], "wb") as file:
        file.write(struct.pack("<Q", len(header)) + header + bytes(offset))
    for path in paths[1:]:
        os.link(paths[0], path)  # each path its own file to examine, the bytes once
    return paths
