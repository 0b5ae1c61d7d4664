# whichmodel.dask on a cluster of worker processes: many URLs from the loopback server give
# the reports one process gives, in order, even when a worker is killed in the middle of the
# run; and one process reading 10,000 files keeps its memory flat. WHICHMODEL_DASK_URLS sets
# how many URLs (10,000).
import gc
import hashlib
import json
import logging
import os
import signal

import pytest

import whichmodel

distributed = pytest.importorskip("distributed")
import whichmodel.dask  # noqa: E402  (after the skip: it needs dask)

from conftest import Served, write_large_headers  # noqa: E402

COUNT = int(os.environ.get("WHICHMODEL_DASK_URLS", "10000"))


@pytest.fixture(scope="module")
def many_urls(samples, tmp_path_factory):
    """COUNT distinct URLs of the loopback server: hard links to the sample library's model
    files, so the folder takes no room; each URL's fetch asks for its header's ranges only."""
    root, files = samples
    models = [name for name in files if name.endswith((".safetensors", ".gguf"))]
    folder = tmp_path_factory.mktemp("many")
    names = []
    for i in range(COUNT):
        model = models[i % len(models)]
        name = f"d{i % 100:02d}/{i:05d}-{os.path.basename(model)}"
        (folder / name).parent.mkdir(exist_ok=True)
        os.link(root / model, folder / name)
        names.append(name)
    server = Served(folder)
    yield [f"{server.url}/{name}" for name in names]
    server.stop()


def digest(report):
    """A report in a few bytes: 10,000 reports compared without holding them."""
    return hashlib.sha256(json.dumps(report, sort_keys=True).encode()).hexdigest()


def resident():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


class OneProcess:
    """The URLs examined one after another in this process: each report's digest, and the
    resident memory every 500 files once the first 1,000 have warmed the allocator's arenas
    and the library's tables."""

    def __init__(self, urls):
        self.digests = []
        self.resident = []
        warm = min(1000, len(urls) // 10)
        for i, url in enumerate(urls):
            self.digests.append(digest(whichmodel.examine(url)))
            if i >= warm and (i - warm) % 500 == 0:
                gc.collect()
                self.resident.append(resident())


@pytest.fixture(scope="module")
def one_process(many_urls):
    return OneProcess(many_urls)


@pytest.fixture(scope="module")
def cluster():
    with distributed.LocalCluster(n_workers=4, threads_per_worker=2, processes=True,
                                  dashboard_address=None, silence_logs=logging.ERROR) as cluster, \
            distributed.Client(cluster) as client:
        yield client


def test_the_cluster_gives_the_reports_of_one_process(cluster, many_urls, one_process):
    got = whichmodel.dask.examine_bag(many_urls, npartitions=80).compute()
    assert [report["path"] for report in got] == many_urls
    assert [digest(report) for report in got] == one_process.digests
    assert sum(report["outcome"] == "read" for report in got) > COUNT * 9 // 10


def test_a_worker_killed_mid_run_loses_and_duplicates_nothing(cluster, many_urls, one_process):
    client = cluster
    bag = whichmodel.dask.examine_bag(many_urls, npartitions=200)
    partitions = client.compute(bag.to_delayed())
    pids = client.run(os.getpid)
    for _done, _ in zip(distributed.as_completed(partitions), range(10)):
        pass
    # A worker that holds tasks now: its work is lost with it and run again elsewhere.
    busy = [worker for worker, keys in client.processing().items() if keys]
    assert busy, "the run ended before a worker could be killed"
    killed = pids[busy[0]]
    os.kill(killed, signal.SIGKILL)
    got = [report for partition in client.gather(partitions) for report in partition]
    assert killed not in client.run(os.getpid).values()
    assert [report["path"] for report in got] == many_urls
    assert [digest(report) for report in got] == one_process.digests


def test_a_run_over_many_files_keeps_its_memory_flat(one_process):
    # The allocator's arenas make the resident size wander by some MiB from one file to the
    # next; what a file left behind would raise its floor, file after file. (The digests held
    # meanwhile take well under a MiB.)
    samples = one_process.resident
    quarter = max(1, len(samples) // 4)
    floor_first, floor_last = min(samples[:quarter]), min(samples[-quarter:])
    assert floor_last - floor_first < 8 << 20, [size >> 20 for size in samples]
    assert max(samples) < 256 << 20, [size >> 20 for size in samples]


def memory_status():
    """The resident memory and its peak, in bytes."""
    with open("/proc/self/status") as status:
        fields = dict(line.split(":", 1) for line in status)
    return {key: int(fields[key].split()[0]) << 10 for key in ("VmRSS", "VmHWM")}


def budget_held():
    """The most of its budget a worker's reads held at once since last asked, and now."""
    return whichmodel._whichmodel.budget_held()


def test_a_workers_threads_stay_within_its_memory_budget(tmp_path):
    # Sixteen headers of 24 MiB of tiny tensors, each counted at 384 MiB, on a worker of 8
    # threads: within 400 MiB the worker reads them one at a time, however many of its
    # threads ask, and its resident memory grows by less than the budget. (Read eight at
    # once, they take some 370 MiB more than one does.)
    budget = 400 << 20
    paths = write_large_headers(tmp_path, 16, 24 << 20)
    with distributed.LocalCluster(n_workers=1, threads_per_worker=8, processes=True,
                                  dashboard_address=None, silence_logs=logging.ERROR) as cluster, \
            distributed.Client(cluster) as client:
        (before,) = client.run(memory_status).values()
        client.run(budget_held)
        got = whichmodel.dask.examine_bag(paths, npartitions=16, memory_budget="400M").compute()
        (after,) = client.run(memory_status).values()
        ((most, now),) = client.run(budget_held).values()
        (budgets,) = client.run(lambda: whichmodel.memory_budget()).values()
    assert [report["outcome"] for report in got] == ["read"] * len(paths)
    assert budgets == budget
    assert 384 << 20 < most <= budget and now == 0
    assert after["VmHWM"] - before["VmRSS"] < budget, (before, after)
