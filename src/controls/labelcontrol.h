#pragma once

#include <QWidget>

class QLabel;

// What the link label and the title label share: a blue Tahoma 8.25 text in a
// child label "Label1", and a control exactly as large as that text.
class LabelControl : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString BtnText READ BtnText WRITE setBtnText)

public:
    QString BtnText() const { return m_text; }
    // Shows the text and resizes the control to it at once.
    void setBtnText(const QString &text);

signals:
    void textChanged();

protected:
    LabelControl(const QString &initialText, bool underlined, QWidget *parent);
    void resizeEvent(QResizeEvent *event) override;
    // Sets the text colour of Label1.
    void setTextColour(const QColor &colour);

    QLabel *m_label = nullptr;

private:
    void fitToText();

    QString m_text;
};
