// Undo and redo lists per job, and the names the menu shows for a step.

#include "core/editing/job_history.h"

#include <gtest/gtest.h>

#include "support/records.h"

namespace z9 {
namespace {

JobRecord Numbered(std::uint8_t value) {
    JobRecord record{};
    record[0] = value;
    return record;
}

TEST(JobHistory, StepsPerJobUndoRedoAndANewStepEndsTheRedo) {
    JobHistory history;
    history.Record(0, Numbered(1), Numbered(2), "a");
    history.Record(0, Numbered(2), Numbered(3), "b");
    history.Record(4, Numbered(7), Numbered(8), "c");
    history.Record(0, Numbered(3), Numbered(3), "no change");  // not a step
    history.Record(JobCount, Numbered(1), Numbered(2), "beyond");

    ASSERT_NE(history.NextUndo(0), nullptr);
    EXPECT_EQ(history.NextUndo(0)->name, "b");
    EXPECT_EQ(history.Undo(0)->before, Numbered(2));
    EXPECT_EQ(history.Undo(0)->before, Numbered(1));
    EXPECT_FALSE(history.Undo(0));
    EXPECT_EQ(history.NextRedo(0)->name, "a");
    EXPECT_EQ(history.Redo(0)->after, Numbered(2));
    history.Record(0, Numbered(2), Numbered(9), "new");
    EXPECT_EQ(history.NextRedo(0), nullptr);
    EXPECT_EQ(history.NextUndo(4)->name, "c");  // another job's steps are its own
    EXPECT_EQ(history.NextUndo(JobCount), nullptr);
    history.Clear();
    EXPECT_EQ(history.NextUndo(0), nullptr);
    EXPECT_EQ(history.NextUndo(4), nullptr);
}

// A byte the unit changed by itself goes into the steps that left it alone (so undo keeps it);
// a step that changed it itself keeps its own values, and other jobs are untouched.
TEST(JobHistory, UnitByteGoesIntoTheStepsThatLeftItAlone) {
    JobHistory history;
    JobRecord one = Numbered(1);
    JobRecord two = Numbered(2);
    history.Record(0, one, two, "value");  // byte 0 only; byte 5 is 0 on both sides
    two[5] = 40;
    history.Record(0, Numbered(9), two, "byte 5 too");  // changes bytes 0 and 5
    history.Record(3, one, two, "job 4");
    history.TakeUnitByte(0, 5, 77);
    history.TakeUnitByte(0, JobRecordSize, 1);  // beyond the record: nothing
    const std::optional<HistoryStep> last = history.Undo(0);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->before[5], 0);  // its own change of byte 5 stays
    EXPECT_EQ(last->after[5], 40);
    const std::optional<HistoryStep> first = history.Undo(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->before[5], 77);
    EXPECT_EQ(first->after[5], 77);
    EXPECT_EQ(first->before[0], 1);
    EXPECT_EQ(first->after[0], 2);
    EXPECT_EQ(history.NextUndo(3)->before[5], 0);
    // Redo steps too.
    history.TakeUnitByte(0, 6, 8);
    EXPECT_EQ(history.NextRedo(0)->before[6], 8);
}

TEST(JobHistory, StepNamesOneValueWithPhaseAndUnitOrCountsSeveral) {
    const JobRecord job = test::IPulsRecord("Frame weld A");
    JobRecord renamed = job;
    test::SetText(renamed, job::TextLine1, job::TextLineLength, "Frame weld B");
    EXPECT_EQ(StepName(job, job, true, "%d values"), "");
    const std::string one = StepName(job, renamed, true, "%d values");
    EXPECT_NE(one.find("Frame weld A"), std::string::npos) << one;
    EXPECT_NE(one.find("\u2192 Frame weld B"), std::string::npos) << one;
    JobRecord two = renamed;
    test::SetText(two, job::TextLine1 + job::TextLineLength, job::TextLineLength, "second line");
    EXPECT_EQ(StepName(job, two, true, "%d values"), "2 values");
}

}  // namespace
}  // namespace z9
