#pragma once

#include <QDialog>

namespace norvane::help {

// The help window for one topic.
class TFHelp : public QDialog
{
    Q_OBJECT

public:
    explicit TFHelp(QWidget *owner);

    void SetTopic(const QString &topic);
    QString Topic() const { return m_topic; }

private:
    QString m_topic;
};

// The help window while it is open.
inline TFHelp *FHelp = nullptr;

} // namespace norvane::help
