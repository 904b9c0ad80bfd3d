/*
 * Checks the wording that link errors, file checks, port-open errors and session outcomes are
 * reported with. A hand-written table groups the causes by kind, and the first test loads each
 * one's text in English and German, looking for blanks and repeats within a kind. The second test
 * pins a few exact sentences, so a change of wording there has to be made here too. No unit, port
 * or file is needed, as the text functions are called directly with enum values.
 */
#include "core/session/cause_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/files/job_file.h"

namespace z9 {
namespace {

// Every cause of one kind, with the text id it is said by.
struct Cause {
    // Shown only in the trace of a failed check; it is never compared with the text.
    std::string name;
    // Holding the id rather than a loaded text lets one table serve both languages.
    TextId id;
};

// The inner lists set what is compared with what, so a cause belongs in the list of its own kind.
// A new enumerator is not picked up by itself and needs a row here. LinkError::None and
// FileCheck::Ok have no row: the first shares the time-out's id and would count as a repeat, the
// second has an empty text.
std::vector<std::vector<Cause>> EveryCause() {
    return {
        {
            {"link write failed", LinkErrorTextId(LinkError::WriteFailed)},
            {"link time-out", LinkErrorTextId(LinkError::Timeout)},
            {"link read failed", LinkErrorTextId(LinkError::ReadFailed)},
            {"link checksum", LinkErrorTextId(LinkError::BadChecksum)},
            {"link tag", LinkErrorTextId(LinkError::BadTag)},
            {"link wrong kind", LinkErrorTextId(LinkError::WrongKind)},
        },
        {
            {"file missing", FileCheckTextId(FileCheck::Missing, JobFileTag)},
            {"file unreadable", FileCheckTextId(FileCheck::Unreadable, JobFileTag)},
            {"file too short", FileCheckTextId(FileCheck::TooShort, JobFileTag)},
            {"not a job file", FileCheckTextId(FileCheck::WrongTag, JobFileTag)},
            {"not a backup", FileCheckTextId(FileCheck::WrongTag, BackupFileTag)},
            {"file wrong length", FileCheckTextId(FileCheck::WrongLength, JobFileTag)},
            {"file damaged", FileCheckTextId(FileCheck::BadSum, BackupFileTag)},
        },
        {
            {"port not found", OpenErrorTextId(OpenError::NotFound)},
            {"port busy", OpenErrorTextId(OpenError::Busy)},
            {"not a serial port", OpenErrorTextId(OpenError::NotSerial)},
            {"no permission", OpenErrorTextId(OpenError::Denied)},
            {"cannot open", OpenErrorTextId(OpenError::Failed)},
        },
        {
            {"done", SessionOutcomeTextId(SessionOutcome::Done)},
            {"no panel", SessionOutcomeTextId(SessionOutcome::NoPanel)},
            {"no job", SessionOutcomeTextId(SessionOutcome::NoJob)},
            {"deferred", SessionOutcomeTextId(SessionOutcome::Deferred)},
            {"different unit", SessionOutcomeTextId(SessionOutcome::DifferentUnit)},
            {"gave up", SessionOutcomeTextId(SessionOutcome::GaveUp)},
            {"read failed", SessionOutcomeTextId(SessionOutcome::ReadFailed)},
            {"verify failed", SessionOutcomeTextId(SessionOutcome::VerifyFailed)},
            {"cancelled", SessionOutcomeTextId(SessionOutcome::Cancelled)},
            {"write failed", SessionOutcomeTextId(SessionOutcome::WriteFailed)},
            {"interrupted", SessionOutcomeTextId(SessionOutcome::Interrupted)},
        },
    };
}

// Each cause has a text in both languages, and no two causes of a kind read the same.
TEST(CauseTexts, EveryCauseHasItsOwnTextInBothLanguages) {
    for (const std::vector<Cause>& kind : EveryCause()) {
        for (const Language language : {Language::English, Language::German}) {
            // Starts afresh for each kind and language, so the same words may occur in two kinds.
            std::set<std::string> seen;
            for (const Cause& cause : kind) {
                SCOPED_TRACE(cause.name);
                const std::string text = LoadText(cause.id, language);
                EXPECT_FALSE(text.empty());
                // insert() gives false in second when the text is already in the set. Texts are
                // compared, not ids, so two ids with the same wording fail as well.
                EXPECT_TRUE(seen.insert(text).second) << "said twice: " << text;
            }
        }
    }
}

TEST(CauseTexts, SayTheCauseInTheLanguageAsked) {
    EXPECT_EQ(LinkErrorText(LinkError::Timeout), "no answer from the unit (time-out)");
    EXPECT_EQ(LinkErrorText(LinkError::Timeout, Language::German),
              "keine Antwort von der Z9 (Zeitüberschreitung)");
    // A failure without a recorded cause waited in vain.
    EXPECT_EQ(LinkErrorTextId(LinkError::None), LinkErrorTextId(LinkError::Timeout));
    EXPECT_EQ(FileCheckText(FileCheck::WrongTag, BackupFileTag), "not a backup file (wrong tag)");
    // The expected tag selects the sentence: the same WrongTag names a backup file above and a job
    // file here.
    EXPECT_EQ(FileCheckText(FileCheck::WrongTag, JobFileTag, Language::German),
              "keine Job-Datei (falsche Kennung)");
    EXPECT_EQ(FileCheckText(FileCheck::Ok, JobFileTag), "");
    EXPECT_EQ(OpenErrorText(OpenError::Busy, Language::German),
              "Schnittstelle belegt (von einem anderen Programm)");
    // The port was never opened, so its link error stays None, and the sentence gives only the
    // open error after the path.
    EXPECT_EQ(PortFailuresText({{"/dev/ttyACM1", OpenError::NotSerial, LinkError::None}},
                               Language::German),
              "/dev/ttyACM1 lässt sich nicht öffnen: keine serielle Schnittstelle");
    EXPECT_EQ(SessionOutcomeText(SessionOutcome::Cancelled, Language::German),
              "vom Benutzer abgebrochen");
}

}  // namespace
}  // namespace z9
