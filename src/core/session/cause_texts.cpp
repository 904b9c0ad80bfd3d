#include "core/session/cause_texts.h"

namespace z9 {

TextId LinkErrorTextId(LinkError error) {
    switch (error) {
        case LinkError::WriteFailed:
            return TextLinkWriteFailed;
        case LinkError::None:
        case LinkError::Timeout:
            return TextLinkTimeout;
        case LinkError::ReadFailed:
            return TextLinkReadFailed;
        case LinkError::BadChecksum:
            return TextLinkBadChecksum;
        case LinkError::BadTag:
            return TextLinkBadTag;
        case LinkError::WrongKind:
            return TextLinkWrongKind;
    }
    return TextLinkTimeout;
}

std::string LinkErrorText(LinkError error, Language language) {
    return LoadText(LinkErrorTextId(error), language);
}

TextId FileCheckTextId(FileCheck check, std::int32_t expectedTag) {
    switch (check) {
        case FileCheck::Ok:
            break;
        case FileCheck::Missing:
            return TextFileMissing;
        case FileCheck::Unreadable:
            return TextFileUnreadable;
        case FileCheck::TooShort:
            return TextFileTooShort;
        case FileCheck::WrongTag:
            return expectedTag == JobFileTag ? TextNotAJobFile : TextNotABackup;
        case FileCheck::WrongLength:
            return TextFileWrongLength;
        case FileCheck::BadSum:
            return TextFileDamaged;
    }
    return 0;
}

std::string FileCheckText(FileCheck check, std::int32_t expectedTag, Language language) {
    return LoadText(FileCheckTextId(check, expectedTag), language);
}

TextId OpenErrorTextId(OpenError error) {
    switch (error) {
        case OpenError::None:
            break;
        case OpenError::NotFound:
            return TextOpenNotFound;
        case OpenError::Busy:
            return TextOpenBusy;
        case OpenError::NotSerial:
            return TextOpenNotSerial;
        case OpenError::Denied:
#ifdef _WIN32
            return TextOpenDenied;
#else
            return TextOpenDeniedDialout;
#endif
        case OpenError::Failed:
            return TextOpenFailed;
    }
    return 0;
}

std::string OpenErrorText(OpenError error, Language language) {
    return LoadText(OpenErrorTextId(error), language);
}

TextId SessionOutcomeTextId(SessionOutcome outcome) {
    switch (outcome) {
        case SessionOutcome::Done:
            return TextOutcomeDone;
        case SessionOutcome::NoPanel:
            return TextOutcomeNoPanel;
        case SessionOutcome::NoJob:
            return TextOutcomeNoJob;
        case SessionOutcome::Deferred:
            return TextOutcomeDeferred;
        case SessionOutcome::DifferentUnit:
            return TextOutcomeDifferentUnit;
        case SessionOutcome::GaveUp:
            return TextOutcomeGaveUp;
        case SessionOutcome::ReadFailed:
            return TextOutcomeReadFailed;
        case SessionOutcome::VerifyFailed:
            return TextOutcomeVerifyFailed;
        case SessionOutcome::Cancelled:
            return TextStoppedByUser;
        case SessionOutcome::WriteFailed:
            return TextOutcomeWriteFailed;
        case SessionOutcome::Interrupted:
            return TextOutcomeInterrupted;
    }
    return TextOutcomeInterrupted;
}

std::string SessionOutcomeText(SessionOutcome outcome, Language language) {
    return LoadText(SessionOutcomeTextId(outcome), language);
}

std::string PortFailuresText(const std::vector<PortFailure>& failures, Language language) {
    if (failures.empty()) {
        return LoadText(TextNoUnitFound, language);
    }
    auto cause = [language](const PortFailure& failure) -> std::string {
        if (!failure.detail.empty()) {
            return failure.detail;
        }
        return failure.openError != OpenError::None ? OpenErrorText(failure.openError, language)
                                                    : LinkErrorText(failure.linkError, language);
    };
    const auto cannotOpen = [language](const std::string& path) {
        std::string text = LoadText(TextCannotOpenPort, language);
        if (const std::size_t at = text.find("%s"); at != std::string::npos) {
            text.replace(at, 2, path);  // a path is put in, never read as a format
        }
        return text;
    };
    if (failures.size() == 1 && failures.front().openError != OpenError::None) {
        const PortFailure& failure = failures.front();
        // "cannot open PATH: cannot open" would say the same twice.
        if (failure.openError == OpenError::Failed && failure.detail.empty()) {
            return cannotOpen(failure.path);
        }
        return cannotOpen(failure.path) + ": " + cause(failure);
    }
    std::string text = LoadText(TextNoZ9Answered, language);
    const char* separator = ": ";
    for (const PortFailure& failure : failures) {
        text += separator + failure.path + ": " + cause(failure);
        separator = "; ";
    }
    return text;
}

}  // namespace z9
