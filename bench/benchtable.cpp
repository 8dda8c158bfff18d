/*
 * Turns each row's measurement into one line of a fixed-width text table. Measurement::ofRates and
 * ofTimes derive the ratio, always oriented so that above 1 favours Norvane. formatTable builds
 * the cells of every row and picks its verdict, using Goal::met only when both figures are present
 * and sound. It then pads each column to its widest cell and lists the figures' notes below the
 * table.
 */
#include "benchtable.h"

#include <QStringList>

#include <algorithm>

namespace norvane::bench {

// A relative goal without a baseline never passes. For example, AtMostTimesBaseline with limit
// 1.25 and baseline 2.0 accepts values up to 2.5.
bool Goal::met(double value, std::optional<double> baseline) const
{
    switch (kind) {
    case Kind::AtLeast: return value >= limit;
    case Kind::AtMost: return value <= limit;
    case Kind::AtMostTimesBaseline: return baseline && value <= limit * *baseline;
    case Kind::AtMostAboveBaseline: return baseline && value <= *baseline + limit;
    case Kind::None: break;
    }
    // Kind::None has no goal to miss.
    return true;
}

namespace {

std::optional<double> quotient(const Figure &dividend, const Figure &divisor)
{
    // A missing, zero or negative figure gives no ratio, so a zero divisor is never reached.
    if (!dividend.value || !divisor.value || *dividend.value <= 0 || *divisor.value <= 0)
        return std::nullopt;
    return *dividend.value / *divisor.value;
}

} // namespace

Measurement Measurement::ofRates(Figure norvane, Figure baseline)
{
    std::optional<double> ratio = quotient(norvane, baseline);
    return {std::move(norvane), std::move(baseline), ratio};
}

Measurement Measurement::ofTimes(Figure norvane, Figure baseline)
{
    // For times the quotient is inverted. Norvane at 0.4 and a baseline at 0.2 give 0.5.
    std::optional<double> ratio = quotient(baseline, norvane);
    return {std::move(norvane), std::move(baseline), ratio};
}

namespace {

QString withUnit(double value, const Row &row)
{
    // The row's decimals apply to figures and limits alike. For example, 3.14159 with 2 decimals
    // and unit "%" gives "3.14 %".
    const QString number = QString::number(value, 'f', row.decimals);
    return row.unit.isEmpty() ? number : number + QLatin1Char(' ') + row.unit;
}

QString goalText(const Row &row)
{
    switch (row.goal.kind) {
    case Goal::Kind::AtLeast: return QStringLiteral(">= ") + withUnit(row.goal.limit, row);
    case Goal::Kind::AtMost: return QStringLiteral("<= ") + withUnit(row.goal.limit, row);
    // The limit is a factor or an offset here, printed in arg's default number format and without
    // the unit.
    case Goal::Kind::AtMostTimesBaseline: return QStringLiteral("<= %1 x baseline").arg(row.goal.limit);
    case Goal::Kind::AtMostAboveBaseline: return QStringLiteral("<= baseline + %1").arg(row.goal.limit);
    case Goal::Kind::None: break;
    }
    return QStringLiteral("-");
}

} // namespace

QString formatTable(const QList<Result> &results)
{
    // Six columns. The last, a verdict, has an empty header.
    QList<QStringList> lines{{QStringLiteral("measure"), QStringLiteral("Norvane"), QStringLiteral("baseline"),
                              QStringLiteral("ratio"), QStringLiteral("goal"), QString()}};
    QStringList notes;
    // A figure's note is listed under the row's name and the figure it belongs to. A figure
    // without a value shows "n/a".
    const auto cell = [&notes](const Figure &figure, const Row &row, const QString &what) {
        if (!figure.note.isEmpty())
            notes << QStringLiteral("%1, %2: %3").arg(row.name, what, figure.note);
        return figure.value ? withUnit(*figure.value, row) : QStringLiteral("n/a");
    };
    for (const Result &result : results) {
        const Row &row = *result.row;
        const Measurement &m = result.measurement;
        // The first case that applies decides. A row with no goal and sound figures leaves the
        // verdict empty.
        QString verdict;
        if (!m.norvane.value)
            verdict = QStringLiteral("NO FIGURE");
        else if (m.norvane.faulty || m.baseline.faulty)
            verdict = QStringLiteral("FAILED");
        else if (row.goal.relative() && !m.baseline.value)
            verdict = QStringLiteral("NO BASELINE");
        else if (row.goal.kind != Goal::Kind::None)
            verdict = row.goal.met(*m.norvane.value, m.baseline.value) ? QStringLiteral("ok") : QStringLiteral("MISSED");
        lines << QStringList{row.name, cell(m.norvane, row, QStringLiteral("Norvane")),
                             cell(m.baseline, row, QStringLiteral("baseline")),
                             m.ratio ? QString::number(*m.ratio, 'f', 3) : QStringLiteral("-"), goalText(row), verdict};
    }

    // Every line has as many cells as the header, so the indices stay in range.
    QList<qsizetype> widths(lines.first().size(), 0);
    for (const QStringList &line : lines) {
        for (qsizetype i = 0; i < line.size(); ++i)
            widths[i] = std::max(widths[i], line[i].size());
    }
    QString text;
    for (qsizetype l = 0; l < lines.size(); ++l) {
        QString out;
        for (qsizetype i = 0; i < lines[l].size(); ++i) {
            // Figures right-aligned, words left.
            const bool number = i >= 1 && i <= 3;
            out += number ? lines[l][i].rightJustified(widths[i]) : lines[l][i].leftJustified(widths[i]);
            out += QStringLiteral("  ");
        }
        // trimmed() drops the padding and separator after the last cell.
        text += out.trimmed() + QLatin1Char('\n');
        // The dashed rule under the header uses the same widths.
        if (l == 0) {
            QString rule;
            for (const qsizetype w : widths)
                rule += QString(w, QLatin1Char('-')) + QStringLiteral("  ");
            text += rule.trimmed() + QLatin1Char('\n');
        }
    }
    // A blank line separates the notes from the table.
    if (!notes.isEmpty())
        text += QLatin1Char('\n') + notes.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return text;
}

} // namespace norvane::bench
