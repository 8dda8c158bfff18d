#include "nchelp.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace norvane::help {

TFHelp::TFHelp(QWidget *owner)
    : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Hilfe"));
    auto *layout = new QVBoxLayout(this);
    auto *close = new QPushButton(QStringLiteral("Schließen"));
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TFHelp::SetTopic(const QString &topic)
{
    m_topic = topic;
}

} // namespace norvane::help
