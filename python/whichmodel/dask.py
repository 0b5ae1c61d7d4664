"""whichmodel over a Dask cluster: examine() mapped over a dask.bag of locations.

    from dask.distributed import Client
    import whichmodel.dask

    client = Client("tcp://scheduler:8786")        # or a LocalCluster, or any other
    bag = whichmodel.dask.examine_bag(urls, npartitions=64)
    reports = bag.compute()                        # one dict per location, in their order

Each location is examined on its own, as whichmodel.examine() does it (a model's companions
are not looked for among the other locations): a report depends on its location alone, so
a task Dask runs again after a worker is lost gives the same reports, and none is lost or
given twice. A worker reads one location at a time per thread, the GIL let go while it
reads, so a worker's threads fetch at once; the headers its threads read at once stay
within its memory budget together (memory_budget=, else whichmodel's default of 1 GiB or a
quarter of the worker's machine's memory), never the weights.
"""

from __future__ import annotations

from typing import Any, Dict, Iterable, List, Optional, Union

import dask.bag

import whichmodel

__all__ = ["examine_bag", "examine_partition"]


def examine_partition(locations: Iterable[str], *, memory_budget: Optional[int] = None,
                      **options: Any) -> List[Dict[str, Any]]:
    """The reports of a partition's locations, each as whichmodel.examine() gives it; with
    memory_budget, the process's budget set first (whichmodel.set_memory_budget())."""
    if memory_budget is not None:
        whichmodel.set_memory_budget(memory_budget)
    return [whichmodel.examine(location, **options) for location in locations]


def examine_bag(locations: Iterable[str], *, npartitions: Optional[int] = None,
                partition_size: Optional[int] = None, tensors: bool = False,
                record: bool = False, memory_budget: Union[int, str, None] = None,
                **options: Any) -> dask.bag.Bag:
    """A dask.bag of the reports of the locations (files or URLs), in their order.

    locations: a list of locations, or a dask.bag of them (kept as it is partitioned).
    npartitions / partition_size: how the list is cut into tasks (dask.bag.from_sequence's).
    memory_budget: bytes (or '512M', '2G') the headers a worker reads at once may take, all
    its threads together (set on each worker as its tasks run; None: the workers' own).
    tensors, record and the timeouts (connect_timeout, stall_timeout, fetch_timeout): as
    whichmodel.examine() takes them. A location that cannot be read is a report with its
    outcome; a location that is not a str is a TypeError when the bag is computed.
    """
    budget = whichmodel._budget(memory_budget)
    if isinstance(locations, dask.bag.Bag):
        bag = locations
    else:
        if isinstance(locations, str):
            raise TypeError("examine_bag() takes an iterable of locations, not one location")
        items = list(locations)
        if partition_size is None and npartitions is None:
            npartitions = max(1, min(len(items) // 100, 1000))
        bag = dask.bag.from_sequence(items, npartitions=npartitions,
                                     partition_size=partition_size)
    return bag.map_partitions(examine_partition, tensors=tensors, record=record,
                              memory_budget=budget, **options)
