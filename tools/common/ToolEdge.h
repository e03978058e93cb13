// The edge of a tool's main: whatever escapes the commands (memory that could not be had,
// any other exception) ends the tool with a message and an exit code of its own, never with
// the runtime's abort, whose code 3 would read as one of the tool's own failures.
#pragma once
#include <cstdio>
#include <exception>
#include <new>

namespace Tools {

template <typename Body>
int RunAtEdge(const char* toolName, int internalFailureCode, Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "%s: out of memory\n", toolName);
    } catch (const std::exception& e) {
        fprintf(stderr, "%s: internal failure: %s\n", toolName, e.what());
    } catch (...) {
        fprintf(stderr, "%s: internal failure (an unknown exception)\n", toolName);
    }
    return internalFailureCode;
}

}  // namespace Tools
