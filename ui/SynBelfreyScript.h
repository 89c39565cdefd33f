// The highlighter of the script editor (synBelfreyScript): paints the tokens of ScanScriptText in the
// colours of the bfScript vocabulary, and draws the frames of comments, strings and variables with
// indicators.
#pragma once

#include <Qsci/qscilexercustom.h>

#include <QFont>

namespace belfrey {

class BelfreyScriptLexer : public QsciLexerCustom
{
    Q_OBJECT

public:
    enum Style {
        Default = 0, // white space
        Word = 1,
        Keyword = 2,
        Constant = 3,
        Comment = 4,
        String = 5,
        Number = 6,
        Symbol = 7,
        Variable = 8,
        Other = 9, // bytes of non-ASCII characters
    };
    // The frames, as indicators of the editor.
    enum Frame { CommentFrame = 8, StringFrame = 9, VariableFrame = 10 };

    explicit BelfreyScriptLexer(QObject* parent = nullptr);

    // The font of every style; keywords are drawn bold, comments and strings italic.
    void SetBaseFont(const QFont& font);

    const char* language() const override;
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QColor defaultPaper(int style) const override;
    QFont defaultFont(int style) const override;
    const char* wordCharacters() const override;
    void setEditor(QsciScintilla* editor) override;
    void styleText(int start, int end) override;

private:
    QFont StyleFont(int style) const;

    QFont m_font;
};

} // namespace belfrey
