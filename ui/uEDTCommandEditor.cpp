#include "ui/uEDTCommandEditor.h"

#include "base/Errors.h"
#include "base/TextFiles.h"
#include "ui/ActionIcons.h"
#include "ui/Catalogue.h"
#include "ui/EditorTexts.h"
#include "ui/Fonts.h"
#include "ui/OkCancelPanel.h"
#include "ui/ScriptCodeEditor.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace belfrey {

namespace {

const FileFilter kScriptFilter {QStringLiteral("belfrey Script"), QStringLiteral("*.bfScript")};
const FileFilter kAnyFileFilter {QStringLiteral("Any File"), QStringLiteral("*.*")};

void FillPicker(QComboBox* picker, const std::vector<std::string>& entries)
{
    for (const std::string& entry : entries)
        picker->addItem(QString::fromStdString(entry));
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

TfrmEDTCommand::TfrmEDTCommand(UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                  | Qt::WindowCloseButtonHint)
    , mnuEditor(new QMenuBar(this))
    , tbEditor(new QToolBar(this))
    , memEditor(new ScriptCodeEditor(this))
    , Panel1(new QFrame(this))
    , BitBtn1(new QPushButton(Panel1))
    , BitBtn2(new QPushButton(Panel1))
    , popEditor(new QMenu(this))
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("frmEDTCommand"));
    setWindowTitle(QStringLiteral("belfrey - Script Editor"));
    setBackgroundRole(QPalette::Window);

    Panel3 = PickerRow(StaticText2, cboCommands, QStringLiteral("Commands : "));
    cboCommands->setObjectName(QStringLiteral("cboCommands"));
    FillPicker(cboCommands, CommandTemplates());
    Panel4 = PickerRow(StaticText3, cboMacros, QStringLiteral("Macro's / Variables : "));
    cboMacros->setObjectName(QStringLiteral("cboMacros"));
    FillPicker(cboMacros, MacroNames());
    // activated comes for every choice, the same entry again included: each one inserts.
    connect(cboCommands, qOverload<int>(&QComboBox::activated), this, [this] { cboCommandsClick(); });
    connect(cboMacros, qOverload<int>(&QComboBox::activated), this, [this] { cboMacrosChange(); });

    CreateActions();
    CreateMenus();
    CreateToolBar();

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
    layout->addWidget(memEditor, 1);
    layout->addWidget(Panel1);

    resize(ScaledPixels(829, this), ScaledPixels(649, this));
    setWindowState(windowState() | Qt::WindowMaximized);
    memEditor->setFocus();
}

TfrmEDTCommand::~TfrmEDTCommand() = default;

QFrame* TfrmEDTCommand::PickerRow(QLabel*& label, QComboBox*& picker, const QString& caption)
{
    auto* row = new QFrame(this);
    label = new QLabel(caption, row);
    label->setFrameShape(QFrame::Box);
    label->setFixedWidth(ScaledPixels(145, this));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    QPalette navy = label->palette();
    navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    label->setPalette(navy);
    picker = new QComboBox(row);
    picker->setEditable(false);
    picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    picker->setMaxVisibleItems(40);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(label);
    layout->addWidget(picker, 1);
    return row;
}

void TfrmEDTCommand::CreateActions()
{
    struct ActionRow
    {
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
        action->setIcon(ActionIcon(action->objectName()));
        connect(action, &QAction::triggered, this, row.handler);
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
    QMenu* insert = mnuEditor->addMenu(QStringLiteral("&Insert"));
    insert->addActions({actInsertDirectory, actInsertFilename});
    QMenu* help = mnuEditor->addMenu(QStringLiteral("&Help"));
    help->addAction(actHelpAboutBFScript);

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

void TfrmEDTCommand::LoadScript(const std::string& fileName)
{
    const TextLines loaded = LoadLines(fileName);
    memEditor->SetLines(loaded.lines);
    EditorFileName = fileName;
    memEditor->setModified(false);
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

void TfrmEDTCommand::RunAction(const std::function<void()>& work)
{
    const std::string failure = RunCatchingFailures(work);
    if (!failure.empty())
        m_dialogs.ShowError(this, QString::fromStdString(failure));
}

void TfrmEDTCommand::TerminateLines()
{
    const int caretLine = memEditor->CaretLine();
    StringList lines = memEditor->Lines();
    for (std::string& line : lines)
        line = TerminateLine(line);
    memEditor->ReplaceChangedLines(lines);
    memEditor->SetCaretLine(caretLine);
}

bool TfrmEDTCommand::Save()
{
    if (EditorFileName.empty())
        return SaveAs();
    TerminateLines();
    SaveLines(memEditor->Lines(), EditorFileName);
    memEditor->MarkSaved();
    return true;
}

bool TfrmEDTCommand::SaveAs()
{
    const std::optional<QString> picked
        = m_dialogs.PickSaveFile(this, QStringLiteral("Save to file..."), kScriptFilter, QStringLiteral("bfScript"));
    if (!picked)
        return false;
    EditorFileName = PathFromQt(*picked);
    return Save();
}

bool TfrmEDTCommand::SaveFirstWhenWanted()
{
    if (!Modified())
        return true;
    if (m_dialogs.Ask(QString::fromUtf8(kFileChangedQuestion)) != AskResult::Yes)
        return true;
    return Save();
}

void TfrmEDTCommand::actFileNewExecute()
{
    RunAction([this] {
        if (!SaveFirstWhenWanted())
            return;
        EditorFileName.clear();
        memEditor->SetLines({});
        memEditor->setModified(false);
    });
}

void TfrmEDTCommand::actFileOpenExecute()
{
    RunAction([this] {
        if (!SaveFirstWhenWanted())
            return;
        if (const std::optional<QString> picked = m_dialogs.PickOpenFile(this, kScriptFilter))
            LoadScript(PathFromQt(*picked));
    });
}

void TfrmEDTCommand::actFileSaveExecute()
{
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

void TfrmEDTCommand::cboCommandsClick()
{
    if (cboCommands->currentIndex() < 0)
        return;
    memEditor->ReplaceSelection(cboCommands->currentText().toStdString());
    memEditor->setFocus();
}

void TfrmEDTCommand::cboMacrosChange()
{
    if (cboMacros->currentIndex() < 0)
        return;
    memEditor->ReplaceSelection(cboMacros->currentText().toStdString());
    memEditor->setFocus();
}

} // namespace belfrey
