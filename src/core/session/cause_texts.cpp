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
        return "no unit found (connect the unit, or name its port with --port PATH or Z9_PORT)";
    }
    auto cause = [language](const PortFailure& failure) -> std::string {
        if (!failure.detail.empty()) {
            return failure.detail;
        }
        return failure.openError != OpenError::None ? OpenErrorText(failure.openError)
                                                    : LinkErrorText(failure.linkError, language);
    };
    if (failures.size() == 1 && failures.front().openError != OpenError::None) {
        return "cannot open " + failures.front().path + ": " + cause(failures.front());
    }
    std::string text = "no Z9 answered";
    const char* separator = ": ";
    for (const PortFailure& failure : failures) {
        text += separator + failure.path + ": " + cause(failure);
        separator = "; ";
    }
    return text;
}

}  // namespace z9
