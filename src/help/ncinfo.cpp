#include "ncinfo.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvane::help {

TFInfo::TFInfo(QWidget *owner)
    : QDialog(owner)
    , m_product(new QLabel)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Info"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_product);
    auto *close = new QPushButton(QStringLiteral("Schließen"));
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TFInfo::Open(const QString &product, const QString &version)
{
    m_product->setText(product + QStringLiteral("\nVersion ") + version);
    exec();
}

} // namespace norvane::help
