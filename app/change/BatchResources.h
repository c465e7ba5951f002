#pragma once
// What a batch of changes may take of the process: threads to wait on the disk with, and open files.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace quillmark {

// Runs work(i) for i below n on a few threads. Flushes and renames mostly wait on the disk, and
// waiting for many at once takes little longer than waiting for one.
template <typename Work>
void ForEachInParallel(std::size_t n, Work work)
{
    constexpr std::size_t kThreads = 8;
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i; (i = next++) < n;)
            work(i);
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < std::min(n, kThreads); ++t) {
        try {
            threads.emplace_back(run);
        } catch (const std::system_error&) {
            break; // no thread to be had: the ones there are, this one included, do all the work
        }
    }
    run();
    for (auto& t : threads)
        t.join();
}

// The most fonts a group changes at once: five open files each at most (lock, font, log, two tables).
inline constexpr std::size_t kGroupFonts = 512;

// How many fonts a group may hold open with the descriptors the process has left: a group that ran
// out of them would fail fonts that succeed when changed alone. At most kGroupFonts, at least one.
std::size_t FontsPerGroup();

} // namespace quillmark
