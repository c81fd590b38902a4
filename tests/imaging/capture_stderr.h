/*
 * Runs a callable with file descriptor 2 pointed at a fresh temporary file and returns what was
 * written there, so raw writes to the descriptor are caught too. Descriptor 2 is restored and the
 * file removed whether the callable returns or throws, and any exception is rethrown.
 */
#pragma once
// Collects what a piece of code writes to file descriptor 2.

#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace imagingtest {

template <typename Work>
std::string CapturedStderr(Work work) {
    char name[] = "/tmp/quorvex-stderr-XXXXXX";
    const int file = ::mkstemp(name);
    if (file < 0) throw std::runtime_error("mkstemp failed");
    // Flushing before each switch keeps buffered stderr text on the descriptor it was written for.
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(file, 2);
    try {
        work();
    } catch (...) {
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        ::close(file);
        ::unlink(name);
        throw;
    }
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    std::ifstream in(name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ::unlink(name);
    return text;
}

}  // namespace imagingtest
