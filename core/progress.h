// A long job on a thread of its own and the one who watches it: how far the job has come, a word to
// stop it, and the watcher's leave before the one step that cannot be undone (a file put in its
// place), so that a stop the watcher has taken is never overtaken by the job.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class Progress {
public:
    // Free: the job finishes by itself unless stopped. Held: it waits at mayFinish() for the
    // watcher's finish() or stop().
    enum class Leave { Free, Held };
    explicit Progress(Leave leave = Leave::Free) : m_held(leave == Leave::Held) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The job's side. The steps it will take, and those taken; any thread may count.
    void setTotal(int64_t steps) {
        const std::lock_guard lock(m_mutex);
        m_total = steps;
    }
    void advance(int64_t steps) {
        const std::lock_guard lock(m_mutex);
        m_done += steps;
    }
    // Asked to stop: the job ends soon, without its result.
    bool stopped() const {
        const std::lock_guard lock(m_mutex);
        return m_word == Word::Stop;
    }
    // Everything is done but the last step: true to take it. Held, it waits for the watcher's word;
    // either way a stop said before is kept, and none said after is taken any more.
    bool mayFinish() {
        std::unique_lock lock(m_mutex);
        m_waiting = true;
        m_changed.notify_all();
        tell();
        m_changed.wait(lock, [&] { return m_word != Word::None || !m_held; });
        m_waiting = false;
        if (m_word == Word::None)
            m_word = Word::Finish;
        return m_word == Word::Finish;
    }
    // The job has returned (with its result, or stopped).
    void ended() {
        const std::lock_guard lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
        tell();
    }

    // The watcher's side.
    int64_t done() const {
        const std::lock_guard lock(m_mutex);
        return m_done;
    }
    int64_t total() const {
        const std::lock_guard lock(m_mutex);
        return m_total;
    }
    // Stops the job; false where it was let finish, or has ended.
    bool stop() {
        const std::lock_guard lock(m_mutex);
        if (m_word == Word::Finish || m_ended)
            return false;
        m_word = Word::Stop;
        m_changed.notify_all();
        return true;
    }
    // Lets the job take its last step: no stop is taken after this one.
    void finish() {
        const std::lock_guard lock(m_mutex);
        if (m_word == Word::None)
            m_word = Word::Finish;
        m_changed.notify_all();
    }
    // The job waits at mayFinish() for the watcher's word.
    bool waiting() const {
        const std::lock_guard lock(m_mutex);
        return m_waiting;
    }
    bool hasEnded() const {
        const std::lock_guard lock(m_mutex);
        return m_ended;
    }
    // Called on the job's thread when it comes to wait for the watcher's word and when it has
    // ended, so the watcher need not look for it; while it runs, setTold() waits. Empty: none.
    void setTold(std::function<void()> told) {
        const std::lock_guard lock(m_mutex);
        m_told = std::move(told);
    }
    // Waits at most `time` until the job waits for the watcher's word or has ended; true if it does.
    bool waitForWordOrEnd(std::chrono::milliseconds time) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, time, [&] { return m_waiting || m_ended; });
    }

private:
    void tell() const {
        if (m_told)
            m_told();
    }
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    enum class Word { None, Stop, Finish }; // the watcher's
    int64_t m_total = 0;
    int64_t m_done = 0;
    Word m_word = Word::None;
    bool m_held;
    bool m_waiting = false;
    bool m_ended = false;
    std::function<void()> m_told;
};
