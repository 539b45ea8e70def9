// The chunked parallel deflater that compresses the main part when saving: whatever the size and
// however the data arrives, zlib inflates its pieces, put together, back to the input, with the
// stated size and CRC.

#include "ooxml/opc/deflate.h"

#include <QtTest>
#include <zlib.h>

using ooxml::DeflatedPart;
using ooxml::ParallelDeflater;

namespace {

constexpr int kChunk = 256 * 1024;

QByteArray makeInput(int size, const QString &kind)
{
    QByteArray data(size, Qt::Uninitialized);
    quint64 state = 42;
    static const char words[][8]
        = { "<w:r>", "<w:t>", "text ", "文字", "</w:t>", "</w:r>", "Hello ", "世界" };
    for (int i = 0; i < size;) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        if (kind == QLatin1String("random")) {
            data[i++] = static_cast<char>(state >> 56);
        } else if (kind == QLatin1String("zeros")) {
            data[i++] = '\0';
        } else {
            const char *w = words[(state >> 33) % 8];
            for (const char *c = w; *c && i < size; ++c)
                data[i++] = *c;
        }
    }
    return data;
}

DeflatedPart deflateInPieces(const QByteArray &input, bool irregular)
{
    ParallelDeflater deflater(3);
    // Irregular pieces, as a serializer writes them, cross the chunk boundaries anywhere.
    static const int sizes[] = { 1, 7, 4093, 10240, 65536, 3, 300000 };
    int at = 0;
    for (int i = 0; at < input.size(); ++i) {
        const int n = irregular ? std::min(sizes[i % 7], input.size() - at) : input.size() - at;
        deflater.write(input.constData() + at, static_cast<size_t>(n));
        at += n;
    }
    DeflatedPart part;
    if (!deflater.finish(&part))
        qWarning("deflate failed");
    return part;
}

QByteArray joined(const DeflatedPart &part)
{
    QByteArray all;
    for (const std::string &piece : part.pieces)
        all.append(piece.data(), static_cast<int>(piece.size()));
    return all;
}

// Inflates a raw deflate stream, which must end exactly at the end of the data.
bool inflateAll(const QByteArray &compressed, QByteArray *out)
{
    z_stream stream {};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    out->clear();
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        status = inflate(&stream, Z_NO_FLUSH);
        out->append(buffer.constData(), buffer.size() - static_cast<int>(stream.avail_out));
    }
    const bool ok = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return ok;
}

// The input as one raw deflate stream of its own at that level, set up for it alone.
QByteArray deflatedAlone(const QByteArray &input, int level)
{
    z_stream stream {};
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    QByteArray out(static_cast<int>(deflateBound(&stream, static_cast<uLong>(input.size()))) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const bool ended = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    out.resize(static_cast<int>(stream.total_out));
    deflateEnd(&stream);
    return ended ? out : QByteArray();
}

} // namespace

class TestDeflate : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void sameOutputHoweverWritten();
    void smallPartsAsIfAlone();
};

void TestDeflate::roundTrip_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("kind");

    QTest::newRow("empty") << 0 << QStringLiteral("text");
    QTest::newRow("one byte") << 1 << QStringLiteral("text");
    QTest::newRow("one byte short of a chunk") << kChunk - 1 << QStringLiteral("text");
    QTest::newRow("exactly one chunk") << kChunk << QStringLiteral("text");
    QTest::newRow("one byte past a chunk") << kChunk + 1 << QStringLiteral("text");
    QTest::newRow("several chunks") << 3 * kChunk + 17 << QStringLiteral("text");
    QTest::newRow("more chunks than threads") << 40 * kChunk + 5 << QStringLiteral("text");
    QTest::newRow("incompressible") << 3 * kChunk + 5 << QStringLiteral("random");
    QTest::newRow("zeros") << 5 * kChunk << QStringLiteral("zeros");
}

void TestDeflate::roundTrip()
{
    QFETCH(int, size);
    QFETCH(QString, kind);

    const QByteArray input = makeInput(size, kind);
    const DeflatedPart part = deflateInPieces(input, true);
    QCOMPARE(part.size, static_cast<quint64>(size));
    const quint32 crc = static_cast<quint32>(
        crc32_z(0, reinterpret_cast<const Bytef *>(input.constData()), static_cast<z_size_t>(input.size())));
    QCOMPARE(part.crc, crc);
    const QByteArray compressed = joined(part);
    QCOMPARE(static_cast<quint64>(compressed.size()), part.compressedSize);

    QByteArray output;
    QVERIFY(inflateAll(compressed, &output));
    QVERIFY(output == input);
}

void TestDeflate::sameOutputHoweverWritten()
{
    const QByteArray input = makeInput(5 * kChunk + 1234, QStringLiteral("text"));
    const QByteArray inPieces = joined(deflateInPieces(input, true));
    const QByteArray inOne = joined(deflateInPieces(input, false));
    QVERIFY(inPieces == inOne);
    QVERIFY(joined(deflateInPieces(input, true)) == inPieces);
    // The chunks are primed with their predecessor: text compresses about as well as in one piece.
    QVERIFY2(inPieces.size() < input.size() / 3, qPrintable(QString::number(inPieces.size())));
}

void TestDeflate::smallPartsAsIfAlone()
{
    // A part of one chunk is deflated on the caller's thread with a stream the thread keeps, reset
    // from part to part and set up anew when the level changes: each comes out as from a stream of
    // its own, whatever was deflated before it.
    const QByteArray text = makeInput(5000, QStringLiteral("text"));
    const QByteArray random = makeInput(70000, QStringLiteral("random"));
    for (const int level : { 3, 3, 9, 1, 3 }) {
        for (const QByteArray &input : { text, random }) {
            ParallelDeflater deflater(level);
            deflater.write(input.constData(), static_cast<size_t>(input.size()));
            DeflatedPart part;
            QVERIFY(deflater.finish(&part));
            const QByteArray alone = deflatedAlone(input, level);
            QVERIFY(!alone.isEmpty());
            QVERIFY2(joined(part) == alone, qPrintable(QStringLiteral("level %1").arg(level)));
        }
    }
}

QTEST_GUILESS_MAIN(TestDeflate)
#include "tst_deflate.moc"
