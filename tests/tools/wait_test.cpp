// How long z9ctl waits for a unit that does not answer, and what a flooding line costs it: the
// real programs against z9sim on pseudo-terminals and against TCP servers of the test's own on
// 127.0.0.1. The commands of a table run side by side, each on a unit of its own, so that the
// table takes as long as its slowest command. Elapsed times are checked only against generous
// bounds: a command that does not end is the fault, not a slow one.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/files/tagged_file.h"
#include "core/link/protocol.h"
#include "core/model/job_record.h"
#include "core/sim/sample_image.h"

#include "support/sample_jobs.h"
#include "support/spawn.h"
#include "support/tcp.h"
#include "support/temp_dir.h"

namespace z9 {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A TCP listener on 127.0.0.1 whose connections are served one after the other by `serve` on a
// thread of its own, until the object goes; `serve` gets the connection (non-blocking) and
// its number, and should return soon once `stop` is set.
class TcpServer {
public:
    using Serve = std::function<void(int fd, int number, const std::atomic<bool>& stop)>;
    explicit TcpServer(Serve serve) {
        listener_ = test::ListenOnLoopback(4, &port_);
        thread_ = std::thread([this, serve] {
            int number = 0;
            while (!stop_) {
                pollfd p{listener_, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) {
                    continue;
                }
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd >= 0) {
                    serve(fd, number++, stop_);
                    ::close(fd);
                }
            }
        });
    }
    ~TcpServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    std::string Url() const { return "socket://127.0.0.1:" + std::to_string(port_); }

private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Waits up to `ms` for the connection to have something to read and appends what came to `in`;
// false once the other end has closed it.
bool ReceiveSome(int fd, int ms, std::vector<std::uint8_t>& in) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) {
        return true;  // nothing yet; the connection may still be there
    }
    std::uint8_t buffer[512];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
        return false;
    }
    in.insert(in.end(), buffer, buffer + n);
    return true;
}

// A unit that answers the first identify it is asked, on its first connection, and then nothing
// more on any connection.
void AnswerOnceThenFallSilent(int fd, int number, const std::atomic<bool>& stop) {
    std::vector<std::uint8_t> in;
    bool answered = number > 0;
    while (!stop && ReceiveSome(fd, 20, in)) {
        if (!answered && in.size() >= InfoRequestLength) {
            std::uint8_t answer[InfoAnswerLength] = {'Z', '9',  '_',  'I',      'N', 'F', 'O',
                                                     23,  0x3F, 0x0A, UnitKind, 0,   0};
            SetChecksum(answer, sizeof answer);
            ::send(fd, answer, sizeof answer, MSG_NOSIGNAL);
            answered = true;
        }
    }
}

// One z9ctl run of a table, with the unit it talks to.
struct Case {
    const char* name;
    std::vector<std::string> sim;  // z9sim's fault options; the command goes to its link
    std::vector<std::string> ctl;  // z9ctl's arguments after --port
    int status;                    // the exit status it must end with
    const char* says;              // a part of what it prints, on either output
    int withinMs;                  // it must have ended by then
};

struct Ended {
    int status = -1;
    std::string said;  // standard output, then standard error
    long long elapsedMs = 0;
    bool killed = false;
};

class Wait : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("Z9_PORT");
        // What z9ctl records of its writes goes into the test's own folder.
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        const sim::Eeprom image = sim::SampleImage();
        ASSERT_TRUE(WriteTaggedFile(backup_, image.data(), image.size(), BackupFileTag));
        const JobRecord one = test::SampleJob(0);
        ASSERT_TRUE(WriteTaggedFile(job_, one.data(), one.size(), JobFileTag));
    }
    void TearDown() override {
        for (const pid_t sim : sims_) {
            if (sim > 0) {
                test::StopProcess(sim);
            }
        }
    }

    // Runs every case at once, each against a z9sim of its own (or `port` when it has no sim
    // options), and waits for all; a command still running after killAfterMs is killed.
    std::vector<Ended> RunAll(const std::vector<Case>& cases, const std::string& port = "",
                              int killAfterMs = 8000) {
        std::vector<fs::path> dirs;
        std::vector<std::string> ports;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            dirs.push_back(dir_ / ("case" + std::to_string(i)));
            fs::create_directory(dirs.back());
            ports.push_back(cases[i].sim.empty() ? port : (dirs.back() / "tty").string());
            if (!cases[i].sim.empty()) {
                std::vector<std::string> args = {Z9SIM_PATH, "--link", ports.back()};
                args.insert(args.end(), cases[i].sim.begin(), cases[i].sim.end());
                sims_.push_back(test::Spawn(args, dirs.back(), dirs.back() / "sim.out",
                                            dirs.back() / "sim.err"));
                EXPECT_GT(sims_.back(), 0) << cases[i].name;
            }
        }
        for (std::size_t i = 0; i < cases.size(); ++i) {
            for (int wait = 0; wait < 500 && !fs::exists(ports[i]) && !cases[i].sim.empty();
                 ++wait) {
                std::this_thread::sleep_for(milliseconds(10));
            }
        }
        std::vector<pid_t> pids;
        const auto start = Clock::now();
        for (std::size_t i = 0; i < cases.size(); ++i) {
            std::vector<std::string> args = {Z9CTL_PATH, "--port", ports[i]};
            args.insert(args.end(), cases[i].ctl.begin(), cases[i].ctl.end());
            pids.push_back(test::Spawn(args, dirs[i], dirs[i] / "out", dirs[i] / "err"));
        }
        std::vector<Ended> ended(cases.size());
        std::size_t running = cases.size();
        while (running > 0) {
            const long long now =
                std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
            for (std::size_t i = 0; i < cases.size(); ++i) {
                if (pids[i] <= 0) {
                    continue;
                }
                int status = 0;
                if (now > killAfterMs) {
                    kill(pids[i], SIGKILL);
                    ended[i].killed = true;
                }
                if (waitpid(pids[i], &status, ended[i].killed ? 0 : WNOHANG) == pids[i]) {
                    ended[i].status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                    ended[i].elapsedMs = now;
                    ended[i].said = Slurp(dirs[i] / "out") + Slurp(dirs[i] / "err");
                    pids[i] = -1;
                    --running;
                }
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        return ended;
    }

    void Check(const std::vector<Case>& cases, const std::vector<Ended>& ended) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            EXPECT_FALSE(ended[i].killed) << "still running after " << ended[i].elapsedMs << " ms";
            EXPECT_LE(ended[i].elapsedMs, cases[i].withinMs);
            EXPECT_EQ(ended[i].status, cases[i].status) << ended[i].said;
            EXPECT_NE(ended[i].said.find(cases[i].says), std::string::npos) << ended[i].said;
        }
    }

    test::TempDir temp_;
    const fs::path dir_ = temp_.Path();
    const std::string backup_ = (dir_ / "unit.z9b").string();
    const std::string job_ = (dir_ / "one.z9j").string();
    std::vector<pid_t> sims_;
};

constexpr const char* NoAnswer = "no answer from the unit (time-out)";

// A unit that answers nothing: every command that talks to it ends within its --wait (here 1 s)
// and one answer time-out with the cause, identify included (it alone takes 6 s per try).
TEST_F(Wait, SilentUnitEndsEveryCommandWithinItsWait) {
    const std::vector<std::string> silent = {"--drop-every", "1"};
    // It answers identify once and then nothing, while its line stays open: the reconnects find
    // the line but no answer.
    TcpServer fallsSilent(AnswerOnceThenFallSilent);
    auto with = [](std::vector<std::string> args) {
        args.insert(args.begin(), {"--wait", "1"});
        return args;
    };
    const std::vector<Case> cases = {
        {"info", silent, with({"info"}), 1, NoAnswer, 4000},
        {"read-page", silent, with({"read-page", "2"}), 1, NoAnswer, 4000},
        {"ports --probe", silent, with({"ports", "--probe"}), 0, NoAnswer, 4000},
        {"backup", silent, with({"backup", "b.z9b"}), 1, NoAnswer, 4000},
        {"restore", silent, with({"restore", backup_}), 1, NoAnswer, 4000},
        {"restore --dry-run", silent, with({"restore", "--dry-run", backup_}), 1, NoAnswer, 4000},
        {"job save", silent, with({"job", "save", "1", "j.z9j"}), 1, NoAnswer, 4000},
        {"job show", silent, with({"job", "show", "unit:1"}), 1, NoAnswer, 4000},
        {"job load", silent, with({"job", "load", "1", job_}), 1, NoAnswer, 4000},
        {"job load --dry-run", silent, with({"job", "load", "--dry-run", "1", job_}), 1, NoAnswer,
         4000},
        {"job set", silent, with({"job", "set", "unit:1", "Wire feed 1 [P2]=8.5"}), 1, NoAnswer,
         4000},
        {"diff unit:N", silent, with({"diff", "unit:1", job_}), 2, NoAnswer, 4000},
        {"diff unit", silent, with({"diff", "unit", backup_}), 2, NoAnswer, 4000},
        // Every other answer lost, the identify after each retry too: the waits for it that
        // bring the line back in step (6 s each) are the command's waiting as well.
        {"a unit that answers every other command",
         {"--drop-every", "2"},
         with({"job", "show", "unit:1"}),
         0,
         "Process: ",
         4000},
        {"a unit that falls silent after identify",
         {},
         with({"job", "show", "unit:1"}),
         1,
         "gave up after 1s",
         4000},
    };
    Check(cases, RunAll(cases, fallsSilent.Url()));
}

// The unit goes away for a second after answering identify: every command that reads it waits
// for it (--wait 5) and then succeeds, the dry runs and the comparisons too.
TEST_F(Wait, UnitAwayForASecondIsWaitedForByEveryCommand) {
    const std::vector<std::string> away = {"--unplug-after", "1", "--replug-ms", "1000"};
    auto with = [](std::vector<std::string> args) {
        args.insert(args.begin(), {"--wait", "5"});
        return args;
    };
    const char* waiting = "unit not answering, waiting up to 5s for it";
    const std::vector<Case> cases = {
        {"diff unit:N", away, with({"diff", "unit:1", job_}), 0, waiting, 6000},
        {"diff unit", away, with({"diff", "unit", backup_}), 0, waiting, 6000},
        {"restore --dry-run", away, with({"restore", "--dry-run", backup_}), 0, waiting, 6000},
        {"job load --dry-run", away, with({"job", "load", "--dry-run", "1", job_}), 0, waiting,
         6000},
        {"job show", away, with({"job", "show", "unit:1"}), 0, waiting, 6000},
        {"backup", away, with({"backup", "b.z9b"}), 0, waiting, 6000},
    };
    Check(cases, RunAll(cases, "", 10000));
}

// A raw TCP server that sends without end: the port keeps none of it, the command fails at once
// naming the flood, and the program stays small.
TEST_F(Wait, FloodedNetworkLineFailsWithItsCauseAndStaysSmall) {
    constexpr long long FloodCap = 1LL << 30;  // only a client that keeps everything gets this far
    TcpServer flood([](int fd, int, const std::atomic<bool>& stop) {
        // Large pieces into a large buffer: the client never finds the line empty.
        const int buffer = 8 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        const std::vector<std::uint8_t> chunk(1 << 20, 0x55);
        for (long long sent = 0; !stop && sent < FloodCap;) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN) {
                return;  // the client went
            }
            sent += n > 0 ? n : 0;
        }
    });
    const pid_t pid =
        test::Spawn({Z9CTL_PATH, "--port", flood.Url(), "info"}, dir_, dir_ / "out", dir_ / "err");
    ASSERT_GT(pid, 0);
    int status = 0;
    rusage usage{};
    pid_t done = 0;
    for (int i = 0; i < 800 && done == 0; ++i) {
        done = wait4(pid, &status, WNOHANG, &usage);
        if (done == 0) {
            std::this_thread::sleep_for(milliseconds(10));
        }
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
    }
    ASSERT_NE(done, 0) << "still running after 8 s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_NE(Slurp(dir_ / "err").find(flood.Url() + ": the line is flooded"), std::string::npos)
        << Slurp(dir_ / "err");
    // ru_maxrss is in KiB. The program itself needs a few MiB (more with the sanitizers); what
    // kept the flood grew past 64 MiB within 3 s.
    EXPECT_LT(usage.ru_maxrss, 32 * 1024) << "peak KiB";
}

}  // namespace
}  // namespace z9
