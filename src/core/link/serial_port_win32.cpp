#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <memory>
#include <string>

#include "core/link/serial_port.h"
#include "core/link/wide_text.h"

namespace z9 {

struct SerialPort::Native {
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE claim = nullptr;        // the port's named mutex, held while the port is open
    DCB saved{};                   // the line settings found at open
    COMMTIMEOUTS savedTimeouts{};  // and the time-outs
};

void SerialPort::NativeDeleter::operator()(Native* native) const {
    delete native;
}

namespace {

constexpr DWORD QueueSize = 1024;

OpenError OpenErrorFromCode(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return OpenError::NotFound;
        // A COM port is never shared: another holder shows as a refused access.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return OpenError::Busy;
        default:
            return OpenError::Failed;
    }
}

// The fixed line: binary, 8N2, CTS output flow control with RTS as its handshake, DTR held off,
// no software flow control or byte replacement, errors not aborting the transfer. Only these
// flags are set; the rest of the flag word stays as the driver gave it.
void ApplyLineSettings(DCB& dcb) {
    dcb.BaudRate = SerialBaudRate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = TWOSTOPBITS;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = TRUE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    dcb.fAbortOnError = FALSE;
}

// The driver times reads and writes itself, as the POSIX backend does with poll(): a read
// returns 31 ms after the last byte or 31 ms + 1 ms per requested byte after it began, a write
// gives up after 61 ms + 1 ms per byte.
COMMTIMEOUTS LineTimeouts(DWORD baud) {
    const auto perByte = static_cast<DWORD>(PerByteTimeoutMs(static_cast<int>(baud)));
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = ReadIntervalTimeoutMs;
    timeouts.ReadTotalTimeoutMultiplier = perByte;
    timeouts.ReadTotalTimeoutConstant = ReadTotalTimeoutConstantMs;
    timeouts.WriteTotalTimeoutMultiplier = perByte;
    timeouts.WriteTotalTimeoutConstant = WriteTotalTimeoutConstantMs;
    return timeouts;
}

// A modem or another device behind a COM name is not the unit's serial line.
bool IsSerialProvider(HANDLE handle) {
    COMMCONFIG config{};
    config.dwSize = sizeof config;
    DWORD size = sizeof config;
    COMMPROP properties{};
    (void)GetCommConfig(handle, &config, &size);
    (void)GetCommProperties(handle, &properties);
    return config.dwProviderSubType == PST_RS232 && properties.dwProvSubType == PST_RS232;
}

// The port's own driver refuses a second opener, but not every system honours that for every
// port (Wine does not for a COM port mapped to a Unix device): a mutex named after the port keeps
// a second copy of this tool off it in any case. nullptr when another process holds it.
HANDLE ClaimPort(const std::string& path) {
    std::wstring name = L"Local\\Z9ToolPort-";
    for (const wchar_t c : WideFromUtf8(path)) {
        // Backslashes separate namespaces in object names; the rest is case-blind like the name.
        name += c == L'\\' ? L'/' : static_cast<wchar_t>(towupper(c));
    }
    const HANDLE claim = CreateMutexW(nullptr, FALSE, name.c_str());
    if (claim != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(claim);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return claim;
}

// One transfer of at most a DWORD's worth; the caller's count is never that large in practice.
DWORD Chunk(std::size_t count) {
    return static_cast<DWORD>(std::min<std::size_t>(count, MAXDWORD));
}

}  // namespace

std::string SystemErrorText(int systemError) {
    if (systemError == 0) {
        return {};
    }
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(systemError), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
        nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) {
        text = Utf8FromWide(std::wstring_view(buffer, length));
    }
    LocalFree(buffer);
    // The system's texts end in ".\r\n"; ours are parts of a longer line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    return text.empty() ? "system error " + std::to_string(systemError) : text;
}

SerialPort::Opened SerialPort::Open(const std::string& path) {
    auto fail = [](OpenError error, DWORD systemError) {
        return Opened{SerialPort(), error, static_cast<int>(systemError)};
    };
    std::unique_ptr<Native, NativeDeleter> native(new Native);

    // Not shared: a second program gets "access denied" while we hold the port.
    const HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return fail(OpenErrorFromCode(error), error);
    }
    native->claim = ClaimPort(path);
    if (native->claim == nullptr) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        return fail(OpenError::Busy, error);
    }
    auto closeAndFail = [&](OpenError error) {
        const DWORD code = GetLastError();
        CloseHandle(handle);
        CloseHandle(native->claim);
        return fail(error, code);
    };

    if (!IsSerialProvider(handle)) {
        return closeAndFail(OpenError::NotSerial);
    }
    (void)SetupComm(handle, QueueSize, QueueSize);
    native->saved.DCBlength = sizeof native->saved;
    if (!GetCommState(handle, &native->saved)) {
        return closeAndFail(OpenError::NotSerial);
    }
    if (!GetCommTimeouts(handle, &native->savedTimeouts)) {
        return closeAndFail(OpenError::Failed);
    }
    DCB dcb = native->saved;
    ApplyLineSettings(dcb);
    if (!SetCommState(handle, &dcb)) {
        return closeAndFail(OpenError::Failed);
    }
    COMMTIMEOUTS timeouts = LineTimeouts(dcb.BaudRate);
    if (!SetCommTimeouts(handle, &timeouts)) {
        const DWORD code = GetLastError();
        (void)SetCommState(handle, &native->saved);
        CloseHandle(handle);
        CloseHandle(native->claim);
        return fail(OpenError::Failed, code);
    }
    // Drop whatever either direction still holds from before we opened.
    (void)PurgeComm(handle, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);

    native->handle = handle;
    Opened opened;
    opened.port.native_ = std::move(native);
    opened.port.path_ = path;
    return opened;
}

void SerialPort::Close() {
    if (native_) {
        // Writes are synchronous, so nothing of ours is queued beyond the write time-out; what
        // the driver still holds is dropped rather than waited for behind a held-off CTS.
        (void)PurgeComm(native_->handle, PURGE_TXABORT | PURGE_TXCLEAR);
        // Other programs on this port find it as it was before us.
        (void)SetCommTimeouts(native_->handle, &native_->savedTimeouts);
        (void)SetCommState(native_->handle, &native_->saved);
        CloseHandle(native_->handle);
        CloseHandle(native_->claim);
        native_.reset();
    }
    path_.clear();
}

long SerialPort::Read(std::uint8_t* data, std::size_t count) {
    if (!native_) {
        return -1;
    }
    DWORD got = 0;
    if (!ReadFile(native_->handle, data, Chunk(count), &got, nullptr)) {
        // Bytes that did arrive are handed over; the failure is still there on the next call.
        return got > 0 ? static_cast<long>(got) : -1L;
    }
    return static_cast<long>(got);
}

void SerialPort::DiscardInput() {
    if (native_) {
        (void)PurgeComm(native_->handle, PURGE_RXCLEAR);
    }
}

long SerialPort::Write(const std::uint8_t* data, std::size_t count) {
    if (!native_) {
        return -1;
    }
    DWORD written = 0;
    if (!WriteFile(native_->handle, data, Chunk(count), &written, nullptr)) {
        return written > 0 ? static_cast<long>(written) : -1L;
    }
    return static_cast<long>(written);
}

}  // namespace z9
