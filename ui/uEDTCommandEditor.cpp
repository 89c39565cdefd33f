/*
 * Builds the script editor window and handles the work done in it: a syntax-aware text area with a
 * menu bar, tool bar, context menu, two pick lists that insert text, and a find bar that stays
 * hidden until asked for. CreateActions makes the shared QAction objects, and CreateMenus and
 * CreateToolBar then hand out those same objects, so it has to run first. File commands go through
 * RunAction, which turns a failure into an error box, and New and Open ask through
 * SaveFirstWhenWanted before the text is replaced. EditorFileName and the text area's modified
 * flag are the shared state behind saving, that question and the window title. An empty
 * EditorFileName means the script has no file yet.
 */
#include "ui/uEDTCommandEditor.h"

#include "base/Errors.h"
#include "base/TextFiles.h"
#include "ui/ActionIcons.h"
#include "ui/Catalogue.h"
#include "ui/EditorTexts.h"
#include "ui/Fonts.h"
#include "ui/OkCancelPanel.h"
#include "ui/ScriptCheckMarks.h"
#include "ui/ScriptCodeEditor.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace belfrey {

namespace {

// Open and the save picker both use this filter; Insert Filename uses the wider one below, since a
// script may name a file of another kind.
const FileFilter kScriptFilter {QStringLiteral("belfrey Script"), QStringLiteral("*.bfScript")};
const FileFilter kAnyFileFilter {QStringLiteral("Any File"), QStringLiteral("*.*")};

// Fills a pick list and leaves it with nothing chosen.
void FillPicker(QComboBox* picker, const std::vector<std::string>& entries)
{
    for (const std::string& entry : entries)
        picker->addItem(QString::fromStdString(entry));
    // A combo box selects its first entry by itself as soon as one is added. Index -1 undoes that,
    // so the box does not look as if a command had already been picked.
    picker->setCurrentIndex(-1);
}

// The toolbar's two kinds of gap: a divider is a line, a separator only space.
void AddToolBarSpace(QToolBar* bar)
{
    auto* space = new QWidget(bar);
    space->setFixedWidth(ScaledPixels(8, bar));
    bar->addWidget(space);
}

} // namespace

// Members are initialised in the order the class declares them, not the order written here. Panel1
// must therefore be declared before the two buttons it parents, and memEditor before m_checkMarks,
// which receives its pointer.
TfrmEDTCommand::TfrmEDTCommand(UserDialogs& dialogs, QWidget* parent)
    : EditorDialog(dialogs, parent,
                   Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                       | Qt::WindowCloseButtonHint)
    , mnuEditor(new QMenuBar(this))
    , tbEditor(new QToolBar(this))
    , memEditor(new ScriptCodeEditor(this))
    , Panel1(new QFrame(this))
    , BitBtn1(new QPushButton(Panel1))
    , BitBtn2(new QPushButton(Panel1))
    , popEditor(new QMenu(this))
    , m_checkMarks(new ScriptCheckMarks(memEditor))
    , actCheckScript(new QAction(QStringLiteral("Check Script"), this))
{
    setObjectName(QStringLiteral("frmEDTCommand"));
    ShowTitle();
    // The modified flag also changes through typing, undo and redo, so the title follows the
    // signal instead of relying on each command to refresh it.
    connect(memEditor, &QsciScintilla::modificationChanged, this, [this] { ShowTitle(); });
    setBackgroundRole(QPalette::Window);

    // PickerRow creates the label and the combo box and hands them back through its reference
    // parameters, so cboCommands can be used only after this call.
    Panel3 = PickerRow(StaticText2, cboCommands, QStringLiteral("Commands : "));
    cboCommands->setObjectName(QStringLiteral("cboCommands"));
    FillPicker(cboCommands, CommandTemplates());
    Panel4 = PickerRow(StaticText3, cboMacros, QStringLiteral("Macro's / Variables : "));
    cboMacros->setObjectName(QStringLiteral("cboMacros"));
    FillPicker(cboMacros, MacroNames());
    // activated comes for every choice, the same entry again included: each one inserts.
    connect(cboCommands, qOverload<int>(&QComboBox::activated), this, [this] { cboCommandsClick(); });
    connect(cboMacros, qOverload<int>(&QComboBox::activated), this, [this] { cboMacrosChange(); });

    // The menus and the tool bar copy the action pointers as they are built, so the actions must
    // exist before either of the next two calls.
    CreateActions();
    CreateMenus();
    CreateToolBar();

    // This policy makes the widget emit a signal instead of opening its own context menu.
    // popEditor is shown in its place, at a position converted to screen coordinates because exec
    // expects those.
    memEditor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memEditor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popEditor->exec(memEditor->mapToGlobal(at)); });

    SetUpOkCancelPanel(*this, *Panel1, *BitBtn1, *BitBtn2);
    // No default button: Enter always reaches the editor.
    for (QPushButton* button : {BitBtn1, BitBtn2}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(mnuEditor);
    layout->addWidget(tbEditor);
    layout->addWidget(Panel3);
    layout->addWidget(Panel4);
    // The stretch factor of 1 gives spare height to the text; the other rows are added without
    // one.
    layout->addWidget(memEditor, 1);
    // Has to run before the next line, which puts the FindBar it creates into the layout.
    CreateFindBar();
    layout->addWidget(FindBar);
    layout->addWidget(Panel1);

    // Ctrl+Tab leaves the text for OK and Cancel; Tab goes on from there.
    setTabOrder(cboCommands, cboMacros);
    setTabOrder(cboMacros, memEditor);
    setTabOrder(memEditor, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    // both captions whole, in one column
    const int labelWidth
        = std::max({ScaledPixels(145, this), StaticText2->sizeHint().width(), StaticText3->sizeHint().width()});
    // The wider caption decides, with the scaled 145 as the lower limit. If the limit comes to
    // 145, captions of 120 and 160 pixels give both labels 160, while captions of 90 and 110 give
    // both 145.
    StaticText2->setFixedWidth(labelWidth);
    StaticText3->setFixedWidth(labelWidth);
    SetDesignedSize(*this, 829, 649);
    setWindowState(windowState() | Qt::WindowMaximized);
    memEditor->setFocus();
}

TfrmEDTCommand::~TfrmEDTCommand() = default;

// Builds the find and replace row, hidden, and the window-wide shortcuts that reach it: Ctrl+F to
// find, Ctrl+H to replace, F3 to search on.
void TfrmEDTCommand::CreateFindBar()
{
    FindBar = new QFrame(this);
    FindBar->setObjectName(QStringLiteral("FindBar"));
    edFind = new QLineEdit(FindBar);
    edFind->setObjectName(QStringLiteral("edFind"));
    edFind->setAccessibleName(QStringLiteral("Find"));
    edReplace = new QLineEdit(FindBar);
    edReplace->setObjectName(QStringLiteral("edReplace"));
    edReplace->setAccessibleName(QStringLiteral("Replace with"));
    auto* next = new QPushButton(QStringLiteral("Find Next"), FindBar);
    auto* one = new QPushButton(QStringLiteral("Replace"), FindBar);
    auto* all = new QPushButton(QStringLiteral("Replace All"), FindBar);
    for (QPushButton* button : {next, one, all}) {
        // Qt makes push buttons in a dialog auto-default, and Enter in a line edit would then
        // press one of them as well as emitting returnPressed.
        button->setAutoDefault(false);
        EnterPressesFocusedButton(*button);
    }
    connect(next, &QPushButton::clicked, this, [this] { FindNext(); });
    connect(one, &QPushButton::clicked, this, [this] { ReplaceOne(); });
    connect(all, &QPushButton::clicked, this, [this] { ReplaceAll(); });
    // Enter searches from the find field only; edReplace has no such connection, so Enter there
    // replaces nothing.
    connect(edFind, &QLineEdit::returnPressed, this, [this] { FindNext(); });
    auto* layout = new QHBoxLayout(FindBar);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(new QLabel(QStringLiteral("Find:"), FindBar));
    layout->addWidget(edFind, 1);
    layout->addWidget(next);
    layout->addWidget(new QLabel(QStringLiteral("Replace with:"), FindBar));
    layout->addWidget(edReplace, 1);
    layout->addWidget(one);
    layout->addWidget(all);
    FindBar->hide();
    // Shortcuts rather than actions: the menus and the tool bar stay as they are.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this), &QShortcut::activated, this,
            [this] { ShowFindBar(false); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this), &QShortcut::activated, this,
            [this] { ShowFindBar(true); });
    // F3 works with the bar closed too, because hiding the bar keeps the text of edFind. Only when
    // there is no search text does it open the bar to ask for one.
    connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this, [this] {
        if (edFind->text().isEmpty())
            ShowFindBar(false);
        else
            FindNext();
    });
}

// Opens the bar, takes over a selection as the search text and chooses the field to type in. With
// "copy" selected, Ctrl+H puts "copy" in edFind and the cursor in edReplace. With nothing selected
// and edFind empty, even Ctrl+H starts in edFind, as there is nothing to replace yet.
void TfrmEDTCommand::ShowFindBar(bool replace)
{
    FindBar->show();
    // A selection over several lines is not taken as the search text, because the find field holds
    // a single line. Whatever was searched for last then stays.
    if (memEditor->hasSelectedText() && !memEditor->selectedText().contains(QLatin1Char('\n')))
        edFind->setText(memEditor->selectedText());
    QLineEdit* field = replace && !edFind->text().isEmpty() ? edReplace : edFind;
    field->setFocus();
    field->selectAll();
}

// Selects the next match and returns whether there was one. The flags after the text mean no
// regular expression, any case, parts of words included, and wrapping round at the end of the
// script.
bool TfrmEDTCommand::FindNext()
{
    if (edFind->text().isEmpty())
        return false;
    return memEditor->findFirst(edFind->text(), false, false, false, true);
}

// Replaces the selection only if it is a match, then moves on to the next one. The first press on
// a new search text therefore just selects a match, and the second replaces it and selects the
// following one.
void TfrmEDTCommand::ReplaceOne()
{
    // The comparison ignores case because FindNext does; a case-sensitive one would refuse to
    // replace a match that FindNext had selected.
    if (memEditor->hasSelectedText() && memEditor->selectedText().compare(edFind->text(), Qt::CaseInsensitive) == 0)
        memEditor->replaceSelectedText(edReplace->text());
    FindNext();
}

// Replaces every match from the top of the script and returns how many there were, 0 for an empty
// search text. The undo action around the loop lets a single undo take all the replacements back.
int TfrmEDTCommand::ReplaceAll()
{
    if (edFind->text().isEmpty())
        return 0;
    int count = 0;
    memEditor->beginUndoAction();
    if (memEditor->findFirst(edFind->text(), false, false, false, false, true, 0, 0)) {
        do {
            memEditor->replace(edReplace->text());
            ++count;
        } while (memEditor->findNext());
    }
    memEditor->endUndoAction();
    return count;
}

// Escape with the focus outside the bar, or with the bar hidden, goes on to EditorDialog like
// other keys.
void TfrmEDTCommand::keyPressEvent(QKeyEvent* event)
{
    // Escape in the find bar closes the bar, not the window.
    if (event->key() == Qt::Key_Escape && FindBar->isVisible() && FindBar->isAncestorOf(focusWidget())) {
        FindBar->hide();
        memEditor->setFocus();
        return;
    }
    EditorDialog::keyPressEvent(event);
}

// Makes one row of caption and pick list and returns its frame. The label and the picker are
// returned through the reference parameters, so the caller's members are set by the call.
QFrame* TfrmEDTCommand::PickerRow(QLabel*& label, QComboBox*& picker, const QString& caption)
{
    auto* row = new QFrame(this);
    label = new QLabel(caption, row);
    label->setFrameShape(QFrame::Box);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    // navy on the light face it was chosen for, whatever the desktop's palette
    QPalette navy = label->palette();
    navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    navy.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    label->setPalette(navy);
    label->setAutoFillBackground(true);
    picker = new QComboBox(row);
    // Since nothing can be typed into the box, its current text is one of the filled-in entries,
    // which the insert handlers rely on.
    picker->setEditable(false);
    picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    picker->setMaxVisibleItems(40);
    // the longest template would otherwise set the window's narrowest width, wider than many screens;
    // the open list still shows every entry whole
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker->setMinimumContentsLength(16);
    picker->view()->setTextElideMode(Qt::ElideNone);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(label);
    layout->addWidget(picker, 1);
    return row;
}

// Creates the actions from one table, so a new command needs a row here and a place in the menus
// or the tool bar. The check action is the exception: the constructor creates it and CreateMenus
// sets it up.
void TfrmEDTCommand::CreateActions()
{
    struct ActionRow
    {
        // Address of the member that receives the new action; the loop below writes it at the end
        // of each round.
        QAction** action;
        const char* name;
        const char* category;
        const char* caption;
        QKeySequence shortcut;
        void (TfrmEDTCommand::*handler)();
    };
    const ActionRow rows[] = {
        {&actFileNew, "actFileNew", "File", "&New", QKeySequence(Qt::CTRL | Qt::Key_N),
         &TfrmEDTCommand::actFileNewExecute},
        {&actFileOpen, "actFileOpen", "File", "&Open Script", QKeySequence(Qt::CTRL | Qt::Key_O),
         &TfrmEDTCommand::actFileOpenExecute},
        {&actFileSave, "actFileSave", "File", "Save to File", QKeySequence(Qt::CTRL | Qt::Key_S),
         &TfrmEDTCommand::actFileSaveExecute},
        {&actFileSaveAs, "actFileSaveAs", "File", "Save Script As...", QKeySequence(Qt::Key_F12),
         &TfrmEDTCommand::actFileSaveAsExecute},
        {&actEditCut, "actEditCut", "Edit", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X),
         &TfrmEDTCommand::actEditCutExecute},
        {&actEditCopy, "actEditCopy", "Edit", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C),
         &TfrmEDTCommand::actEditCopyExecute},
        {&actEditPaste, "actEditPaste", "Edit", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V),
         &TfrmEDTCommand::actEditPasteExecute},
        {&actEditUndo, "actEditUndo", "Edit", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z),
         &TfrmEDTCommand::actEditUndoExecute},
        {&actEditRedo, "actEditRedo", "Edit", "Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
         &TfrmEDTCommand::actEditRedoExecute},
        {&actEditTerminateLines, "actEditTerminateLines", "Edit", "Terminate Lines", QKeySequence(),
         &TfrmEDTCommand::actEditTerminateLinesExecute},
        {&actInsertDirectory, "actInsertDirectory", "Insert", "&Directory", QKeySequence(Qt::ALT | Qt::Key_D),
         &TfrmEDTCommand::actInsertDirectoryExecute},
        {&actInsertFilename, "actInsertFilename", "Insert", "Insert Filename", QKeySequence(Qt::ALT | Qt::Key_F),
         &TfrmEDTCommand::actInsertFilenameExecute},
        {&actHelpAboutBFScript, "actHelpAboutBFScript", "Help", "About bfScript", QKeySequence(Qt::CTRL | Qt::Key_F1),
         &TfrmEDTCommand::actHelpAboutBFScriptExecute},
    };
    for (const ActionRow& row : rows) {
        auto* action = new QAction(QString::fromUtf8(row.caption), this);
        action->setObjectName(QString::fromUtf8(row.name));
        action->setProperty("category", QString::fromUtf8(row.category));
        action->setShortcut(row.shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        // The icon is looked up by object name, so the name must have been set by now.
        action->setIcon(ActionIcon(action->objectName()));
        connect(action, &QAction::triggered, this, row.handler);
        // Adding the action to the window itself lets its shortcut work without depending on a
        // menu or tool bar that shows it.
        addAction(action);
        *row.action = action;
    }
}

void TfrmEDTCommand::CreateMenus()
{
    QMenu* file = mnuEditor->addMenu(QStringLiteral("&File"));
    file->addAction(actFileNew);
    file->addSeparator();
    file->addAction(actFileOpen);
    file->addSeparator();
    file->addActions({actFileSave, actFileSaveAs});
    QMenu* edit = mnuEditor->addMenu(QStringLiteral("&Edit"));
    edit->addActions({actEditCut, actEditCopy, actEditPaste});
    edit->addSeparator();
    edit->addAction(actEditTerminateLines);
    edit->addSeparator();
    edit->addActions({actEditUndo, actEditRedo});
    edit->addSeparator();
    // This action is in the Edit menu only, not in the context menu or on the tool bar.
    actCheckScript->setObjectName(QStringLiteral("actCheckScript"));
    actCheckScript->setShortcut(QKeySequence(Qt::Key_F7));
    actCheckScript->setShortcutContext(Qt::WindowShortcut);
    connect(actCheckScript, &QAction::triggered, this, [this] {
        // Refresh comes before Report, so that the marks are renewed before their result is read.
        m_checkMarks->Refresh();
        m_dialogs.ShowInformation(this, m_checkMarks->Report());
    });
    addAction(actCheckScript);
    edit->addAction(actCheckScript);
    QMenu* insert = mnuEditor->addMenu(QStringLiteral("&Insert"));
    insert->addActions({actInsertDirectory, actInsertFilename});
    QMenu* help = mnuEditor->addMenu(QStringLiteral("&Help"));
    help->addAction(actHelpAboutBFScript);

    // The context menu holds the same action objects as the menu bar, so a change to an action's
    // caption, shortcut or enabled state shows in both.
    popEditor->setObjectName(QStringLiteral("popEditor"));
    popEditor->addActions({actFileNew, actFileOpen});
    popEditor->addSeparator();
    popEditor->addActions({actFileSave, actFileSaveAs});
    popEditor->addSeparator();
    popEditor->addActions({actEditCut, actEditCopy, actEditPaste});
    popEditor->addSeparator();
    popEditor->addActions({actEditUndo, actEditRedo});
    popEditor->addSeparator();
    popEditor->addAction(actEditTerminateLines);
    popEditor->addSeparator();
    popEditor->addActions({actInsertDirectory, actInsertFilename});
}

void TfrmEDTCommand::CreateToolBar()
{
    tbEditor->setObjectName(QStringLiteral("tbEditor"));
    tbEditor->setIconSize(QSize(ScaledPixels(22, this), ScaledPixels(22, this)));
    tbEditor->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tbEditor->setFloatable(false);
    tbEditor->setMovable(false);
    tbEditor->addActions({actFileNew, actFileOpen});
    tbEditor->addSeparator();
    tbEditor->addActions({actFileSave, actFileSaveAs});
    AddToolBarSpace(tbEditor);
    tbEditor->addActions({actEditCut, actEditCopy, actEditPaste});
    tbEditor->addSeparator();
    tbEditor->addActions({actEditUndo, actEditRedo});
    AddToolBarSpace(tbEditor);
    tbEditor->addActions({actInsertDirectory, actInsertFilename});
    tbEditor->addSeparator();
    tbEditor->addAction(actEditTerminateLines);
    AddToolBarSpace(tbEditor);
    tbEditor->addAction(actHelpAboutBFScript);
}

// Replaces the text with the file's lines and makes that file the one Save writes to. The file is
// read before anything is changed, so a failure thrown while reading leaves the current text and
// name as they were.
void TfrmEDTCommand::LoadScript(const std::string& fileName)
{
    const TextLines loaded = LoadLines(fileName);
    memEditor->SetLines(loaded.lines);
    EditorFileName = fileName;
    // Must follow SetLines, because filling the editor can itself count as a change.
    memEditor->setModified(false);
    // Needed besides the modificationChanged signal: when an unmodified script gives way to
    // another, the flag may not change, but the name does.
    ShowTitle();
}

// Shows the file's name without its folder. For a script stored as nightly.bfScript the title is
// set to "belfrey - Script Editor - nightly.bfScript[*]".
void TfrmEDTCommand::ShowTitle()
{
    QString title = QStringLiteral("belfrey - Script Editor");
    if (!EditorFileName.empty())
        title += QStringLiteral(" - ") + QFileInfo(PathToQt(EditorFileName)).fileName();
    // Qt replaces [*] by its modified marker, or by nothing, according to setWindowModified;
    // without the placeholder the marker would have nowhere to appear.
    setWindowTitle(title + QStringLiteral("[*]"));
    setWindowModified(Modified());
}

StringList TfrmEDTCommand::Lines() const
{
    return memEditor->Lines();
}

void TfrmEDTCommand::SetLines(const StringList& lines)
{
    memEditor->SetLines(lines);
}

bool TfrmEDTCommand::Modified() const
{
    return memEditor->isModified();
}

// Runs work and shows the failure text it ended with, if any; an empty text counts as success.
// Work cut short by an exception skips its remaining steps, so a failed save in New or Open keeps
// the script from being replaced.
void TfrmEDTCommand::RunAction(const std::function<void()>& work)
{
    const std::string failure = RunCatchingFailures(work);
    if (!failure.empty())
        m_dialogs.ShowError(this, QString::fromStdString(failure));
}

void TfrmEDTCommand::TerminateLines()
{
    // The new text is made whole and set in one edit: line by line, a long script took minutes.
    StringList lines = memEditor->Lines();
    // Each line is changed in place, so the number and order of lines stay the same and every line
    // goes back to its own position.
    for (std::string& line : lines)
        line = TerminateLine(line);
    memEditor->ReplaceChangedLines(lines);
}

// Writes the script to its file, after terminating its lines, so the editor and the file hold the
// same text. Returns false only when a name was needed and the picker was dismissed.
bool TfrmEDTCommand::Save()
{
    // SaveAs sets the name and calls Save again, which then finds EditorFileName filled and takes
    // the writing path below.
    if (EditorFileName.empty())
        return SaveAs();
    TerminateLines();
    SaveLines(memEditor->Lines(), EditorFileName);
    // Reached only after SaveLines has returned; if that throws, the script still counts as
    // modified.
    memEditor->MarkSaved();
    ShowTitle();
    return true;
}

// Saves and tells the user when nothing was written because no file was picked. Returns true only
// if the script was saved.
bool TfrmEDTCommand::SaveOrSayWhy()
{
    bool saved = false;
    // When the file work itself did not succeed, return without the message below, which would
    // give the wrong reason.
    if (!RunFileWork([this, &saved] { saved = Save(); }))
        return false;
    if (!saved)
        m_dialogs.ShowMessage(this, QStringLiteral("No file was chosen, so the script was not saved."));
    return saved;
}

// Asks for a file and takes it as the script's own, without writing anything. Dismissing the
// picker leaves the old name in place and returns false.
bool TfrmEDTCommand::PickFileName()
{
    const std::optional<QString> picked
        = m_dialogs.PickSaveFile(this, QStringLiteral("Save to file..."), kScriptFilter, QStringLiteral("bfScript"));
    if (!picked)
        return false;
    EditorFileName = PathFromQt(*picked);
    ShowTitle();
    return true;
}

// The && keeps Save from running when no file was picked; otherwise a dismissed picker would write
// to the old file.
bool TfrmEDTCommand::SaveAs()
{
    return PickFileName() && Save();
}

// Returns true when the caller may replace the current text: it was unmodified, was saved, or the
// user gave it up with No. Cancel returns false, and so does Yes followed by a dismissed file
// picker.
bool TfrmEDTCommand::SaveFirstWhenWanted()
{
    if (!Modified())
        return true;
    switch (m_dialogs.Ask(QString::fromUtf8(kFileChangedQuestion))) {
    case AskResult::Yes:
        return Save();
    case AskResult::No:
        return true;
    case AskResult::Cancel:
        break;
    }
    return false;
}

void TfrmEDTCommand::actFileNewExecute()
{
    RunAction([this] {
        if (!SaveFirstWhenWanted())
            return;
        // Without this, the next Save would write the new script over the file of the previous
        // one.
        EditorFileName.clear();
        memEditor->SetLines({});
        memEditor->setModified(false);
        ShowTitle();
    });
}

void TfrmEDTCommand::actFileOpenExecute()
{
    RunAction([this] {
        if (!SaveFirstWhenWanted())
            return;
        // The picker opens only after the question about the old script is settled. Dismissing it
        // leaves the current script open.
        if (const std::optional<QString> picked = m_dialogs.PickOpenFile(this, kScriptFilter))
            LoadScript(PathFromQt(*picked));
    });
}

void TfrmEDTCommand::actFileSaveExecute()
{
    // The result is dropped on purpose: false means the user dismissed the picker and needs no
    // message, while failures reach RunAction as exceptions.
    RunAction([this] { Save(); });
}

void TfrmEDTCommand::actFileSaveAsExecute()
{
    RunAction([this] { SaveAs(); });
}

void TfrmEDTCommand::actEditCutExecute()
{
    memEditor->cut();
}

void TfrmEDTCommand::actEditCopyExecute()
{
    memEditor->copy();
}

void TfrmEDTCommand::actEditPasteExecute()
{
    memEditor->paste();
}

void TfrmEDTCommand::actEditUndoExecute()
{
    memEditor->undo();
}

void TfrmEDTCommand::actEditRedoExecute()
{
    memEditor->redo();
}

void TfrmEDTCommand::actEditTerminateLinesExecute()
{
    TerminateLines();
}

void TfrmEDTCommand::actInsertDirectoryExecute()
{
    // The trailing separator lets a file name be typed straight after the inserted folder. Nothing
    // is changed when the picker is dismissed.
    if (const std::optional<QString> picked = m_dialogs.PickDirectory(this))
        memEditor->ReplaceSelection(IncludeTrailingSeparator(PathFromQt(*picked)));
}

void TfrmEDTCommand::actInsertFilenameExecute()
{
    if (const std::optional<QString> picked = m_dialogs.PickOpenFile(this, kAnyFileFilter))
        memEditor->ReplaceSelection(PathFromQt(*picked));
}

void TfrmEDTCommand::actHelpAboutBFScriptExecute()
{
    m_dialogs.ShowMessage(this, QString::fromStdString(ScriptNotesText()));
}

// Puts the chosen command template into the text in place of the selection, then returns the focus
// there so that typing can go on at once.
void TfrmEDTCommand::cboCommandsClick()
{
    if (cboCommands->currentIndex() < 0)
        return;
    memEditor->ReplaceSelection(cboCommands->currentText().toStdString());
    memEditor->setFocus();
}

// Does the same for macro names. Despite its name it is connected to activated, so it runs for
// each choice and not only when the entry differs from the last one.
void TfrmEDTCommand::cboMacrosChange()
{
    if (cboMacros->currentIndex() < 0)
        return;
    memEditor->ReplaceSelection(cboMacros->currentText().toStdString());
    memEditor->setFocus();
}

} // namespace belfrey
