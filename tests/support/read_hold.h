// Holds other processes' reads of a file at the test's word: a fanotify
// permission mark makes the kernel wait for this holder's answer before each
// read(2) of the file, so a program that reads it cannot get past the point
// the test holds it at, however fast the machine. Needs CAP_SYS_ADMIN.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::testing {

class ReadHold {
public:
    // Every read is let through until hold_when's condition holds; null,
    // with `why`, where the system gives no such mark.
    static std::unique_ptr<ReadHold> watch(const std::filesystem::path& file, std::string& why);
    ~ReadHold();
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;

    // The first read made while `reached` holds is held, and every later one:
    // the reader waits in it. `reached` is asked before each read is let
    // through, on the holder's own thread, so it must not read the file.
    void hold_when(std::function<bool()> reached);
    // Whether a read is held, waiting up to `time` for one.
    bool held_within(std::chrono::milliseconds time);
    // Lets the oldest held read through and goes on holding the others and
    // every later one.
    void release_one();
    // Lets every held read and every later one through.
    void release();
    // Lets every held read through and stops watching for good: the mark's
    // descriptor is closed, and no later read waits for this holder. Once
    // more does nothing.
    void end();

private:
    explicit ReadHold(int group);
    void answer_reads();

    int group_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<bool()> reached_;
    bool ended_ = false;
    std::vector<int> held_;
    std::thread answerer_;
};

// Ends a hold on every way out of its scope, an early return or a failed
// assertion included. A thread waiting in a held read takes no signal, so a
// program is waited for only once its reads go through: declare the guard
// after the program, or in a scope that closes before the wait.
class ReadHoldGuard {
public:
    explicit ReadHoldGuard(ReadHold* hold) : hold_(hold) {}
    ~ReadHoldGuard() {
        if (hold_) hold_->end();
    }
    ReadHoldGuard(const ReadHoldGuard&) = delete;
    ReadHoldGuard& operator=(const ReadHoldGuard&) = delete;

private:
    ReadHold* hold_;
};

}  // namespace vantrel::testing
