#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace norvane::bench {

// What a row aims at; a missed goal is marked, it does not fail the run.
// Some goals are set by the baseline of the same run: at most limit times
// it, or at most limit above it.
struct Goal
{
    enum class Kind { None, AtLeast, AtMost, AtMostTimesBaseline, AtMostAboveBaseline };
    Kind kind = Kind::None;
    double limit = 0;

    bool relative() const { return kind == Kind::AtMostTimesBaseline || kind == Kind::AtMostAboveBaseline; }
    bool met(double value, std::optional<double> baseline) const;
};

// One figure of a row, or why there is none.
struct Figure
{
    std::optional<double> value;
    QString note;
    // The run went wrong in a way the value does not show (the machine got
    // other bytes than were sent), as the note says: the row fails.
    bool faulty = false;
};

struct Measurement
{
    Figure norvane;
    // The same work done the plainest way, measured in the same run.
    Figure baseline;
    // Norvane's throughput over the baseline's, where that means something.
    std::optional<double> ratio;

    // The ratio from two rates (more is better) or two times (less is
    // better); none where a figure is missing or not above zero.
    static Measurement ofRates(Figure norvane, Figure baseline);
    static Measurement ofTimes(Figure norvane, Figure baseline);
};

struct Row
{
    QString name;
    QString unit;
    int decimals = 0;
    Goal goal;
    std::function<Measurement()> measure;
};

struct Result
{
    const Row *row;
    Measurement measurement;
};

// The table as text, one line a row; notes follow below it.
QString formatTable(const QList<Result> &results);

} // namespace norvane::bench
