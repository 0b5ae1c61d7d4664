// Examines many files on several threads and hands the reports over in the order of the
// paths, each as soon as it and every one before it are done.
#pragma once

#include <whichmodel/remote.h>
#include <whichmodel/report.h>

#include <functional>
#include <string>
#include <vector>

// Calls `emit` with the report of each path, in order, on the calling thread. Never starts
// more threads than there are files, and holds at most a few reports per thread that wait
// for their turn. When `emit` returns false, no further report is emitted and the run ends
// as soon as the files being read are done. URLs and indexes are fetched by the same threads,
// with `fetch`.
void examineInOrder(const std::vector<std::string>& paths, unsigned jobs,
                    const whichmodel::ExamineOptions& options,
                    const std::function<bool(whichmodel::FileReport&&)>& emit,
                    const whichmodel::FetchOptions& fetch = {});
