// The application icon as the tool gets it: every drawn size from the compiled-in resources,
// 32-bit with alpha, identical to the committed PNGs, and those PNGs still match their SVGs. The
// stored form of the pixels (decoded at build time) comes back whole and refuses damage.

#include "AppIcon.h"
#include "IconPixels.h"

#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const QList<int> kSizes{256, 128, 64, 48, 40, 32, 24, 20, 16};

QString CommittedPng(const QString& folder, int size) {
    return QStringLiteral("%1/app-icon-%2.png").arg(folder).arg(size);
}

const QString kIconFolder = QStringLiteral(PLOMIK_SOURCE_DIR "/res/icons");

// Mean absolute difference per channel (0..255) of two equally sized images, premultiplied so
// that colour under fully transparent pixels does not count.
double MeanDifference(const QImage& a, const QImage& b) {
    const QImage pa = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    qint64 sum = 0;
    for (int y = 0; y < pa.height(); ++y) {
        const uchar* ra = pa.constScanLine(y);
        const uchar* rb = pb.constScanLine(y);
        for (int x = 0; x < pa.width() * 4; ++x) {
            sum += std::abs(int(ra[x]) - int(rb[x]));
        }
    }
    return double(sum) / (double(pa.width()) * pa.height() * 4);
}

} // namespace

class TestAppIcon : public QObject {
    Q_OBJECT

private slots:
    void holdsExactlyTheDrawnSizes();
    void eachSizeIsItsDrawnImage_data();
    void eachSizeIsItsDrawnImage();
    void committedPngsMatchTheSvgSources();
    void storedPixelsComeBackWhole();
    void damagedPixelsAreRefused_data();
    void damagedPixelsAreRefused();
};

void TestAppIcon::holdsExactlyTheDrawnSizes() {
    const QIcon icon = plomik::AppIcon();
    QVERIFY(!icon.isNull());

    QList<QSize> actual = icon.availableSizes();
    std::sort(actual.begin(), actual.end(), [](QSize a, QSize b) {
        return a.width() == b.width() ? a.height() < b.height() : a.width() < b.width();
    });
    QList<QSize> expected;
    for (int n : kSizes) {
        expected.append(QSize(n, n));
    }
    std::sort(expected.begin(), expected.end(),
              [](QSize a, QSize b) { return a.width() < b.width(); });
    QCOMPARE(actual, expected);
}

void TestAppIcon::eachSizeIsItsDrawnImage_data() {
    QTest::addColumn<int>("size");
    for (int n : kSizes) {
        QTest::addRow("%d px", n) << n;
    }
}

void TestAppIcon::eachSizeIsItsDrawnImage() {
    QFETCH(int, size);
    const QPixmap pixmap = plomik::AppIcon().pixmap(QSize(size, size));
    QCOMPARE(pixmap.size(), QSize(size, size));

    const QImage image = pixmap.toImage();
    QCOMPARE(image.depth(), 32);
    QVERIFY(image.hasAlphaChannel());
    // A rounded tile: the corner lets the background through, the middle is solid.
    QVERIFY2(qAlpha(image.pixel(0, 0)) < 255, "corner is opaque: alpha lost");
    QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);

    // The drawn image itself, not a neighbour scaled to this size.
    const QImage committed(CommittedPng(kIconFolder, size));
    QVERIFY(!committed.isNull());
    QCOMPARE(image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
             committed.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void TestAppIcon::committedPngsMatchTheSvgSources() {
    if (QStandardPaths::findExecutable(QStringLiteral("rsvg-convert")).isEmpty()) {
        QSKIP("rsvg-convert is not installed (package librsvg2-bin)");
    }
    if (QStandardPaths::findExecutable(QStringLiteral("optipng")).isEmpty()) {
        QSKIP("optipng is not installed (package optipng)");
    }
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess render;
    render.setProcessChannelMode(QProcess::MergedChannels);
    render.start(QStringLiteral("bash"), {QStringLiteral(PLOMIK_RENDER_ICONS), out.path()});
    QVERIFY(render.waitForFinished(60000));
    QVERIFY2(render.exitStatus() == QProcess::NormalExit && render.exitCode() == 0,
             render.readAll().constData());

    // Another librsvg may anti-alias a little differently; an edited SVG that was not rendered
    // again differs by far more than this.
    constexpr double kTolerance = 1.0;
    for (int n : kSizes) {
        const QImage fresh(CommittedPng(out.path(), n));
        const QImage committed(CommittedPng(kIconFolder, n));
        QVERIFY2(!fresh.isNull() && !committed.isNull(), qPrintable(QString::number(n)));
        QCOMPARE(fresh.size(), committed.size());
        const double difference = MeanDifference(fresh, committed);
        QVERIFY2(difference <= kTolerance,
                 qPrintable(QStringLiteral("%1 px differs from its SVG by %2 per channel; run "
                                           "res/render-icons.sh")
                                .arg(n)
                                .arg(difference)));
    }
}

void TestAppIcon::storedPixelsComeBackWhole() {
    // A row with padding (3 px of 24 bits) and a format other than the icon's.
    QImage image(3, 2, QImage::Format_RGB888);
    image.fill(QColor(10, 20, 30));
    image.setPixelColor(2, 1, QColor(200, 100, 50));
    const QImage back = plomik::ImageOfIconPixels(plomik::IconPixelsOf(image));
    QCOMPARE(back.format(), image.format());
    QCOMPARE(back, image);
}

void TestAppIcon::damagedPixelsAreRefused_data() {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QByteArray whole = plomik::IconPixelsOf(image);
    QVERIFY(!plomik::ImageOfIconPixels(whole).isNull());
    constexpr qsizetype kHeader = 24; // magic, width, height, format, bytes per line
    const auto with = [&](qsizetype at, quint32 value) {
        QByteArray changed = whole;
        std::memcpy(changed.data() + at, &value, sizeof value);
        return changed;
    };
    QTest::addColumn<QByteArray>("stored");
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("header cut") << whole.left(kHeader - 1);
    QTest::addRow("header only") << whole.left(kHeader);
    QTest::addRow("last byte missing") << whole.chopped(1);
    QTest::addRow("a byte too many") << whole + 'x';
    QTest::addRow("other magic") << QByteArray(whole).replace(0, 1, "Q");
    QTest::addRow("no width") << with(8, 0);
    QTest::addRow("wider than stored") << with(8, 5);
    QTest::addRow("huge") << with(12, 0x7fffffff);
    QTest::addRow("invalid format") << with(16, QImage::Format_Invalid);
    QTest::addRow("unknown format") << with(16, QImage::NImageFormats);
    QTest::addRow("other row length") << with(20, 20);
}

void TestAppIcon::damagedPixelsAreRefused() {
    QFETCH(QByteArray, stored);
    QVERIFY(plomik::ImageOfIconPixels(stored).isNull());
}

QTEST_MAIN(TestAppIcon)
#include "test_app_icon.moc"
