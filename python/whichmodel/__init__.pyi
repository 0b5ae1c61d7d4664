# The types of the whichmodel module.
import os
from typing import Any, Dict, Iterable, Iterator, Optional, Union

Location = Union[str, os.PathLike[str]]
Report = Dict[str, Any]

__version__: str


def examine(
    location: Location,
    *,
    tensors: bool = ...,
    record: bool = ...,
    hashes: Union[bool, Iterable[str], None] = ...,
    connect_timeout: float = ...,
    stall_timeout: float = ...,
    fetch_timeout: float = ...,
) -> Report: ...
def scan(
    locations: Iterable[Location],
    *,
    jobs: Optional[int] = ...,
    memory_budget: Union[int, str, None] = ...,
    tensors: bool = ...,
    record: bool = ...,
    hashes: Union[bool, Iterable[str], None] = ...,
    hidden: bool = ...,
    max_depth: Optional[int] = ...,
    exclude: Iterable[str] = ...,
    connect_timeout: float = ...,
    stall_timeout: float = ...,
    fetch_timeout: float = ...,
) -> Iterator[Report]: ...
def set_memory_budget(size: Union[int, str, None]) -> None: ...
def memory_budget() -> int: ...
