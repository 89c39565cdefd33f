// The whole-tree commands: each hands the tree operation a ticker over the engine's pending-message call,
// so the user interface keeps its turn during long copies without being called for every entry.
#include "commands/CommandSet.h"
#include "commands/Handlers.h"

#include "ops/DiskEffects.h"
#include "ops/FileSystem.h"
#include "ops/Ticker.h"
#include "ops/TreeWalk.h"
#include "script/Engine.h"

namespace belfrey {

// Runs the directory copy, sync, mirror and delete commands, and previews them. The commands go
// through RunOnDisk, while the previews go through ForecastTree, which collects steps for the user
// to be told. Both paths yield a TreeOutcome, whose file counts feed the mass-deletion notice for
// mirror and delete. Handlers return Flow::Continue even when single files failed, so failures
// show up as reports and not in the return value.
Ticker PendingMessagesTicker(CommandContext& c)
{
    // The ticker keeps a reference to the engine and a pointer to its Stop(), so it must not
    // outlive the engine.
    return Ticker([&engine = c.engine] { engine.ProcessPendingMessages(); }, {}, &c.engine.Stop());
}

namespace {

TreeOutcome RunOnDisk(CommandContext& c, TreeCommand command, const std::string& source, const std::string& destination)
{
    Ticker ticker = PendingMessagesTicker(c);
    return RunTreeCommandOnDisk(command, source, destination, ticker);
}

// One line for each file the command did not copy or delete: "DIRCOPY /src/x → /dst/x", "DIRMASTER /dst/y".
void ReportTreeFailures(CommandContext& c, TreeCommand command, const TreeOutcome& outcome)
{
    for (const TreeFailure& failure : outcome.failures) {
        std::string what = std::string(TreeCommandOf(command).word) + " ";
        if (!failure.from.empty())
            what += failure.from + " \u2192 ";
        c.ReportSilentFailure(what + failure.to, failure.error);
    }
}

// Needs two arguments, source then destination, and reads both without checking the count.
Flow RunTree(CommandContext& c, TreeCommand command)
{
    const TreeOutcome outcome = RunOnDisk(c, command, c.args[0], c.args[1]);
    if (command == TreeCommand::Mirror)
        TellMassDeletion(c, "DIRMASTER", c.args[1], outcome.destinationFiles, outcome.deletedFiles);
    ReportTreeFailures(c, command, outcome);
    return Flow::Continue;
}

// What the tree command's own walk would do, told step by step.
std::vector<TreeStep> ForecastTree(CommandContext& c, TreeCommand command, const std::string& source,
                                   const std::string& destination, TreeOutcome& outcome)
{
    Ticker ticker = PendingMessagesTicker(c);
    std::vector<TreeStep> steps;
    // The effects write into steps, so steps is declared first and outlives them.
    ForecastEffects effects(steps);
    RunTreeCommand(command, source, destination, effects, ticker, outcome);
    return steps;
}

Flow PreviewTree(CommandContext& c, TreeCommand command)
{
    TreeOutcome outcome;
    // The forecast fills outcome while this call's arguments are evaluated, so the counts are
    // ready for the mass-deletion notice below.
    SayTreeSteps(c, TreeCommandOf(command).word, ForecastTree(c, command, c.args[0], c.args[1], outcome));
    if (command == TreeCommand::Mirror)
        TellMassDeletion(c, "DIRMASTER", c.args[1], outcome.destinationFiles, outcome.deletedFiles);
    return Flow::Continue;
}

} // namespace

Flow CmdDirCopy(CommandContext& c)
{
    return RunTree(c, TreeCommand::Copy);
}

Flow PreviewDirCopy(CommandContext& c)
{
    return PreviewTree(c, TreeCommand::Copy);
}

Flow CmdDirSync(CommandContext& c)
{
    return RunTree(c, TreeCommand::Sync);
}

Flow PreviewDirSync(CommandContext& c)
{
    return PreviewTree(c, TreeCommand::Sync);
}

Flow CmdDirMaster(CommandContext& c)
{
    return RunTree(c, TreeCommand::Mirror);
}

Flow PreviewDirMaster(CommandContext& c)
{
    return PreviewTree(c, TreeCommand::Mirror);
}

Flow CmdDirDelete(CommandContext& c)
{
    const std::string directory = IncludeTrailingSeparator(c.args[0]);
    // A folder that is not there is passed over without a report, and the preview does the same.
    if (DirectoryExistsAt(directory)) {
        // Delete has no second path, so the destination is empty; the folder's own files are still
        // counted in destinationFiles.
        const TreeOutcome deletion = RunOnDisk(c, TreeCommand::Delete, directory, {});
        TellMassDeletion(c, "DIRDELETE", directory, deletion.destinationFiles, deletion.deletedFiles);
        ReportTreeFailures(c, TreeCommand::Delete, deletion);
    }
    return Flow::Continue;
}

// The tree deletion's own walk, told: what goes, and what stays with the reason the real run keeps.
Flow PreviewDirDelete(CommandContext& c)
{
    const std::string folder = IncludeTrailingSeparator(c.args[0]);
    if (!DirectoryExistsAt(folder))
        return Flow::Continue;
    TreeOutcome deletion;
    const std::vector<TreeStep> steps = ForecastTree(c, TreeCommand::Delete, folder, {}, deletion);
    // One failed step is enough to mean that the folder itself would stay, so the message changes
    // from the whole folder to a count of files. Only the first failure's error is told.
    const auto failed = std::find_if(steps.begin(), steps.end(),
                                     [](const TreeStep& step) { return step.kind == TreeStep::Kind::Fail; });
    if (failed == steps.end()) {
        Would(c, "would delete folder " + folder + " with the " + Files(deletion.destinationFiles) + " in it");
    } else {
        // With destinationFiles 5 and deletedFiles 3, this tells of 3 out of 5; with deletedFiles
        // 0, only the failure below is told.
        if (deletion.deletedFiles > 0)
            Would(c,
                  "would delete " + std::to_string(deletion.deletedFiles) + " of the "
                      + Files(deletion.destinationFiles) + " in " + folder);
        WouldFail(c, "DIRDELETE " + folder, failed->error);
    }
    TellMassDeletion(c, "DIRDELETE", folder, deletion.destinationFiles, deletion.deletedFiles);
    return Flow::Continue;
}

} // namespace belfrey
