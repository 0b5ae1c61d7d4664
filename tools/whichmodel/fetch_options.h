// How the tool fetches URLs: its timeouts and the token from the environment.
#pragma once

#include <whichmodel/remote.h>

#include <string>

// The fetch options of a run: the timeouts given (in seconds) and the environment's token.
// `tokenProblem` says why the token file could not be read.
whichmodel::FetchOptions fetchOptions(double connectSeconds, double stallSeconds,
                                      std::string& tokenProblem);
