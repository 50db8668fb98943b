#pragma once
// `plomik test PATH…`: runs test cases and suites (docs/tests.md) over the client library.

#include "Commands.h"

#include <span>
#include <string>

namespace plomik::cli {

int Test(const Invocation& invocation, RunState& state);

} // namespace plomik::cli
