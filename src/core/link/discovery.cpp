#include "core/link/discovery.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>

// The system-independent rules of discovery; the sources of candidate ports and the names of
// device paths live in discovery_posix.cpp or discovery_win32.cpp.

namespace z9 {

int PortNumber(std::string_view name) {
    if (name.size() <= 3) {
        return 0;
    }
    const std::string_view rest = name.substr(3);
    // from_chars would accept a minus sign; the number must start right away with a digit.
    if (rest.front() < '0' || rest.front() > '9') {
        return 0;
    }
    int number = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    (void)end;
    return error == std::errc() ? number : 0;
}

namespace {

// The usable port paths of the first list that opens, in order, up to `limit` of them.
std::vector<std::string> CollectPorts(EnumerationSource& source, std::size_t limit) {
    // Only the first list that opens is used, even when it yields nothing.
    bool opened = false;
    for (int list = 0; list < source.ListCount() && !opened; ++list) {
        opened = source.OpenList(list);
    }
    std::vector<std::string> paths;
    if (!opened) {
        return paths;
    }
    const std::optional<std::uint32_t> count = source.Count();
    if (!count) {
        return paths;
    }
    for (std::uint32_t i = 0; i < *count && paths.size() < limit; ++i) {
        const std::optional<std::string> instance = source.Instance(i);
        if (!instance) {
            continue;
        }
        std::string path = PortPathFromName(source.PortName(*instance));
        if (!path.empty()) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

}  // namespace

std::string FindUnitPort(EnumerationSource& source) {
    std::vector<std::string> paths = CollectPorts(source, 1);
    return paths.empty() ? std::string() : std::move(paths.front());
}

std::vector<std::string> FindUnitPorts(EnumerationSource& source) {
    return CollectPorts(source, std::numeric_limits<std::size_t>::max());
}

std::optional<std::string> ExplicitPortSource::Instance(std::uint32_t index) {
    if (index != 0) {
        return std::nullopt;
    }
    return path_;
}

std::string ExplicitPort(const std::string& option) {
    if (!option.empty()) {
        return option;
    }
    const char* fromEnvironment = std::getenv("Z9_PORT");
    if (fromEnvironment != nullptr && fromEnvironment[0] != '\0') {
        return fromEnvironment;
    }
    return {};
}

namespace {

// Identify fills in the identity only for a Z9; what kind a foreign device said it is, is read
// off the line instead: the first answer-length bytes read after the last request went out.
class AnswerRecorder final : public BytePort {
public:
    explicit AnswerRecorder(BytePort& inner) : inner_(inner) { Line() = inner.Line(); }
    // The protocol's idea of the line stays with the port that outlives this.
    ~AnswerRecorder() override { inner_.Line() = Line(); }
    AnswerRecorder(const AnswerRecorder&) = delete;
    AnswerRecorder& operator=(const AnswerRecorder&) = delete;

    long Write(const std::uint8_t* data, std::size_t count) override {
        recorded_ = 0;
        return inner_.Write(data, count);
    }
    long Read(std::uint8_t* data, std::size_t count) override {
        const long got = inner_.Read(data, count);
        for (long i = 0; i < got && recorded_ < answer_.size(); ++i) {
            answer_[recorded_++] = data[i];
        }
        return got;
    }
    void DiscardInput() override { inner_.DiscardInput(); }

    // The kind byte of the last answer; -1 when none came whole.
    int Kind() const { return recorded_ == answer_.size() ? answer_[10] : -1; }

private:
    BytePort& inner_;
    std::array<std::uint8_t, InfoAnswerLength> answer_{};
    std::size_t recorded_ = 0;
};

}  // namespace

int WaitWithin(const Deadline& limit, int standardMs) {
    const int left = limit.Remaining();
    return left < 0 ? standardMs
                    : std::clamp(left, std::min(ReplyTimeoutMs, standardMs), standardMs);
}

PortSearch<IdentifiedPort> OpenIdentifiedPort(EnumerationSource& source, int tries,
                                              TickSource& ticks, const Deadline& limit) {
    PortSearch<IdentifiedPort> search;
    // Another USB serial adapter may sort before the unit's: only an answer tells them apart.
    for (const std::string& path : FindUnitPorts(source)) {
        SerialPort::Opened opened = SerialPort::Open(path);
        PortFailure failure{path, opened.error, LinkError::None, -1, opened.systemError};
        if (opened.Ok()) {
            DeviceIdentity identity;
            bool identified = false;
            {
                AnswerRecorder line(opened.port);
                for (int attempt = 0; attempt < tries; ++attempt) {
                    if (attempt > 0 && limit.Expired()) {
                        break;  // the wait is over: no second try
                    }
                    const LinkResult answer =
                        Identify(line, identity, ticks, WaitWithin(limit, IdentifyTimeoutMs));
                    if (answer) {
                        identified = true;
                        break;
                    }
                    failure.linkError = answer.Error();
                    if (failure.linkError == LinkError::WrongKind) {
                        failure.kind = line.Kind();
                        break;  // a foreign device does not become a Z9 on the second try
                    }
                }
            }
            if (identified) {
                search.found = IdentifiedPort{std::move(opened.port), identity};
                return search;
            }
        }
        search.failures.push_back(std::move(failure));
    }  // a port that did not answer is closed here, before the next one is opened
    return search;
}

PortSearch<IdentifiedPort> OpenIdentifiedPort(const std::string& explicitPort, int tries,
                                              const Deadline& limit) {
    if (!explicitPort.empty()) {
        ExplicitPortSource source(explicitPort);
        return OpenIdentifiedPort(source, tries, SystemTicks(), limit);
    }
    const std::unique_ptr<EnumerationSource> source = SystemPortSource();
    return OpenIdentifiedPort(*source, tries, SystemTicks(), limit);
}

namespace {

PortFinding FindingOf(const PortFailure& failure) {
    switch (failure.openError) {
        case OpenError::None:
            break;
        case OpenError::NotFound:
            return PortFinding::NotFound;
        case OpenError::Busy:
            return PortFinding::Busy;
        case OpenError::NotSerial:
            return PortFinding::NotSerial;
        case OpenError::Denied:
            return PortFinding::Denied;
        case OpenError::Failed:
            return PortFinding::OpenFailed;
    }
    switch (failure.linkError) {
        case LinkError::WrongKind:
            return PortFinding::NotZ9;
        case LinkError::BadChecksum:
        case LinkError::BadTag:
            return PortFinding::BadAnswer;
        case LinkError::WriteFailed:
        case LinkError::ReadFailed:
            return PortFinding::PortFailed;
        case LinkError::None:
        case LinkError::Timeout:
            break;
    }
    return PortFinding::NoAnswer;
}

// How close a port came to being the unit.
int Closeness(PortFinding finding) {
    switch (finding) {
        case PortFinding::NotZ9:
        case PortFinding::BadAnswer:
            return 3;
        case PortFinding::Busy:
        case PortFinding::Denied:
            return 2;
        case PortFinding::NoAnswer:
        case PortFinding::PortFailed:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

AttemptFinding SummariseAttempt(const std::vector<PortFailure>& failures) {
    AttemptFinding summary;
    summary.portsTried = static_cast<int>(failures.size());
    int best = -1;
    for (const PortFailure& failure : failures) {
        const PortFinding finding = FindingOf(failure);
        if (Closeness(finding) < best) {
            continue;
        }
        best = Closeness(finding);
        summary.finding = finding;
        summary.path = failure.path;
        summary.kind = finding == PortFinding::NotZ9 ? failure.kind : -1;
        summary.detail = failure.detail;
        summary.openError = failure.openError;
    }
    return summary;
}

}  // namespace z9
