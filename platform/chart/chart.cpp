#include "platform/chart/chart.h"

#include "platform/printers.h"
#include "platform/ui/ui_text.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFontDatabase>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QPrinter>
#include <QStackedBarSeries>
#include <QTemporaryFile>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>

namespace {

// The palette of the bars by position.
const TColor palette[] = {clRed,    clGreen,  clYellow, clBlue,   clGray,  clFuchsia, clTeal,   clNavy,
                          clMaroon, clLime,   clOlive,  clPurple, clSilver, clAqua,   clBlack,
                          rgbColor(255, 128, 0)};

// A page of A4 turned on its side, in pixels of 1/96 inch, and the margin around the chart on it.
constexpr double pagePixelsWide = 297 * 96 / 25.4;
constexpr double pagePixelsHigh = 210 * 96 / 25.4;
constexpr double pageMargin = 10 * 96 / 25.4;

// Chinese shows in a Ming face that has no Kangxi radicals, so that the text of a printed PDF reads the
// ideographs themselves; the forms' Ming faces become that face, any other face takes it for what it lacks.
QFont chartFont(const TFont& font)
{
    static const QString ming = QStringLiteral("AR PL UMing TW");
    static const bool mingInstalled = QFontDatabase::hasFamily(ming);
    QFont qt = toQFont(font);
    if (mingInstalled) {
        if (font.name == "新細明體" || font.name == "細明體")
            qt.setFamilies({ming});
        else
            qt.setFamilies({qt.family(), ming});
    }
    return qt;
}

TFont plainFont(int height)
{
    TFont font;
    font.name = "新細明體";
    font.height = height;
    font.color = clBlack;
    return font;
}

// What one chart shows, built into a QChart of Qt Charts. Qt Charts colours a set of bars, not a bar: each
// bar is a set of its own on a stacked series, holding the bar's value at its own place and 0 at the
// others, so the empty parts add nothing. The marks are items of the chart's own, placed again whenever
// the plot area moves.
class ChartPicture : public QObject {
  public:
    ChartPicture(QChart& chart, QObject* owner) : QObject(owner), chart(chart)
    {
        chart.legend()->hide();
        chart.setBackgroundBrush(Qt::white);
        chart.setAnimationOptions(QChart::NoAnimation);
        connect(&chart, &QChart::plotAreaChanged, this, [this] { placeMarks(); });
    }

    void show(const std::vector<std::string>& titles, const TFont& titleFont, const std::vector<TChart::TBar>& bars)
    {
        for (QGraphicsSimpleTextItem* mark : marks)
            delete mark;
        marks.clear();
        values.clear();
        chart.removeAllSeries();
        series = nullptr;
        for (QAbstractAxis* axis : chart.axes()) {
            chart.removeAxis(axis);
            delete axis;
        }

        QStringList lines;
        for (const std::string& line : titles)
            lines << toQString(line).toHtmlEscaped();
        chart.setTitle(lines.isEmpty() ? QString()
                                       : QStringLiteral("<div align=\"center\">") + lines.join(QStringLiteral("<br>")) +
                                             QStringLiteral("</div>"));
        chart.setTitleFont(chartFont(titleFont));
        chart.setTitleBrush(QBrush(toQColor(titleFont.color)));
        if (bars.empty())
            return;

        series = new QStackedBarSeries;
        series->setBarWidth(0.7);
        QStringList labels;
        std::set<QString> used;
        double low = 0, high = 0;
        for (size_t i = 0; i < bars.size(); ++i) {
            const TChart::TBar& bar = bars[i];
            auto* set = new QBarSet(toQString(bar.label));
            set->setColor(toQColor(bar.color));
            set->setBorderColor(Qt::black);
            for (size_t at = 0; at < bars.size(); ++at)
                set->append(at == i ? bar.value : 0.0);
            series->append(set);
            // The axis keeps one category per text: a label that came before gets invisible spaces after it.
            QString label = toQString(bar.label);
            while (!used.insert(label).second)
                label += QChar(0x200B);
            labels << label;
            values.push_back(bar.value);
            low = std::min(low, bar.value);
            high = std::max(high, bar.value);
        }
        chart.addSeries(series);

        auto* categories = new QBarCategoryAxis;
        categories->append(labels);
        categories->setLabelsFont(chartFont(plainFont(12)));
        categories->setGridLineVisible(false);
        chart.addAxis(categories, Qt::AlignBottom);
        series->attachAxis(categories);

        // Room above (and below) the bars for their marks.
        double span = high - low;
        if (span <= 0)
            high = 1;
        else {
            high += high > 0 ? span * 0.08 : 0;
            low -= low < 0 ? span * 0.08 : 0;
        }
        auto* axis = new QValueAxis;
        axis->setRange(low, high);
        axis->applyNiceNumbers();
        // Whole numbers on the scale unless its steps are fractions.
        double step = (axis->max() - axis->min()) / std::max(axis->tickCount() - 1, 1);
        axis->setLabelFormat(step >= 1 ? QStringLiteral("%.0f") : QStringLiteral("%.2f"));
        axis->setLabelsFont(chartFont(plainFont(12)));
        chart.addAxis(axis, Qt::AlignLeft);
        series->attachAxis(axis);

        QFont markFont = chartFont(plainFont(bars.size() > 20 ? 11 : 13));
        for (const TChart::TBar& bar : bars) {
            auto* mark = new QGraphicsSimpleTextItem(toQString(TChart::markText(bar.value)), &chart);
            mark->setFont(markFont);
            mark->setBrush(Qt::black);
            mark->setZValue(100);
            marks.push_back(mark);
        }
        placeMarks();
    }

  private:
    void placeMarks()
    {
        if (series == nullptr)
            return;
        for (size_t i = 0; i < marks.size(); ++i) {
            QPointF end = chart.mapToPosition(QPointF(double(i), values[i]), series);
            QRectF box = marks[i]->boundingRect();
            double y = values[i] >= 0 ? end.y() - box.height() - 2 : end.y() + 2;
            marks[i]->setPos(end.x() - box.width() / 2, y);
        }
    }

    QChart& chart;
    QStackedBarSeries* series = nullptr;
    std::vector<QGraphicsSimpleTextItem*> marks;  // items of the chart
    std::vector<double> values;
};

}  // namespace

class TChart::View : public QChartView {
  public:
    explicit View(QWidget* parent) : QChartView(new QChart, parent), picture(*chart(), nullptr)
    {
        setRenderHint(QPainter::Antialiasing);
        setFrameShape(QFrame::NoFrame);
    }

    ChartPicture picture;
};

TChart::TChart(TWinControl& parent) : TControl(new View(parent.widget()), &parent)
{
    titleLook.name = "新細明體";
    titleLook.height = 16;
    titleLook.setBold(true);
    titleLook.color = clBlack;
    widget()->resize(400, 250);
    changed();
}

TChart::~TChart() = default;

TChart::View* TChart::view() const { return static_cast<View*>(widget()); }

void TChart::changed()
{
    if (updating == 0)
        view()->picture.show(titleLines, titleLook, barList);
}

void TChart::endUpdate()
{
    if (updating > 0 && --updating == 0)
        changed();
}

void TChart::setTitles(std::vector<std::string> lines)
{
    titleLines = std::move(lines);
    changed();
}

void TChart::addTitle(std::string_view line)
{
    titleLines.emplace_back(line);
    changed();
}

void TChart::clearTitles()
{
    titleLines.clear();
    changed();
}

void TChart::setTitleFont(const TFont& font)
{
    titleLook = font;
    changed();
}

void TChart::addBar(std::string_view label, double value, TColor color)
{
    barList.push_back(TBar{std::string(label), value, color});
    changed();
}

void TChart::clear()
{
    barList.clear();
    changed();
}

TColor TChart::paletteColor(int position)
{
    constexpr int size = int(std::size(palette));
    return palette[((position % size) + size) % size];
}

std::string TChart::markText(double value)
{
    if (!std::isfinite(value))
        return "0";
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%.2f", std::fabs(value));
    std::string digits = buffer;
    size_t point = digits.find('.');
    std::string fraction = digits.substr(point + 1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    std::string whole = digits.substr(0, point);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += ',';
        grouped += whole[i];
    }
    std::string text = grouped + (fraction.empty() ? "" : "." + fraction);
    return text != "0" && value < 0 ? "-" + text : text;
}

void TChart::printLandscape(const std::string& printerName)
{
    // The page becomes a PDF file, which the scheduler takes as one job for the printer.
    QTemporaryFile spool(QDir::tempPath() + QStringLiteral("/sudora-chart-XXXXXX.pdf"));
    if (pdfFileName.empty() && !spool.open())
        throw std::runtime_error("印表機無法列印.");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfFileName.empty() ? spool.fileName() : toQString(pdfFileName));
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0),
                                      QPageLayout::Millimeter));

    // The chart is drawn afresh at the size of the page, whatever the size of the window.
    QGraphicsScene scene;
    scene.setSceneRect(0, 0, pagePixelsWide, pagePixelsHigh);
    scene.setBackgroundBrush(Qt::white);
    auto* chart = new QChart;
    scene.addItem(chart);
    ChartPicture picture(*chart, nullptr);
    chart->setGeometry(QRectF(pageMargin, pageMargin, pagePixelsWide - 2 * pageMargin,
                              pagePixelsHigh - 2 * pageMargin));
    picture.show(titleLines, titleLook, barList);
    chart->layout()->activate();

    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("印表機無法列印.");
    QRectF page = printer.pageLayout().fullRectPixels(printer.resolution());
    scene.render(&painter, page, scene.sceneRect());
    painter.end();
    const std::string title = titleLines.empty() ? std::string() : titleLines.front();
    if (pdfFileName.empty() && !printFile(printerName, fromQString(spool.fileName()), title))
        throw std::runtime_error("印表機無法列印.");
}
