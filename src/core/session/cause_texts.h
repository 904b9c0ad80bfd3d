#pragma once

// The causes a message names (a failed command, an unusable file, how a session operation
// ended), each with one text id of the string tables, so that every program says the same
// cause in the language it shows. The English default is for records and logs, which keep one
// language whatever the user's.

#include <cstdint>
#include <string>
#include <vector>

#include "core/files/tagged_file.h"
#include "core/link/discovery.h"
#include "core/link/protocol.h"
#include "core/model/texts.h"
#include "core/session/unit_session.h"

namespace z9 {

// None counts as a time-out: a failure without a recorded cause is one that waited in vain.
TextId LinkErrorTextId(LinkError error);
std::string LinkErrorText(LinkError error, Language language = Language::English);

// 0 (no text) for Ok. WrongTag names the kind of file that was expected.
TextId FileCheckTextId(FileCheck check, std::int32_t expectedTag);
// "file not found", "not a job file (wrong tag)", "damaged (wrong sum)", ...
std::string FileCheckText(FileCheck check, std::int32_t expectedTag,
                          Language language = Language::English);

// 0 (no text) for None.
TextId OpenErrorTextId(OpenError error);
std::string OpenErrorText(OpenError error, Language language = Language::English);

TextId SessionOutcomeTextId(SessionOutcome outcome);
std::string SessionOutcomeText(SessionOutcome outcome, Language language = Language::English);

// What a search for the unit found, for a message: "no Z9 answered: PATH: cause; ...", or why
// the only port could not be opened.
std::string PortFailuresText(const std::vector<PortFailure>& failures,
                             Language language = Language::English);

}  // namespace z9
