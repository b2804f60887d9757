#include "ReceiveWalk.h"

#include <QStringList>
#include <QTest>

#include <vector>

using norvy::ReceiveWalk;

namespace {

struct Element {
    QString serverId;
    QString receivedAt;
};

QString stamp(int second) {
    return QStringLiteral("2026-12-17T10:00:%1.000Z").arg(second, 2, 10, QLatin1Char('0'));
}

// A cloud's history in receive order: `stamps[i]` is the second of element i's stamp.
std::vector<Element> history(const QList<int> &stamps) {
    std::vector<Element> out;
    for (qsizetype i = 0; i < stamps.size(); ++i) {
        out.push_back({QStringLiteral("w%1").arg(i), stamp(stamps.at(i))});
    }
    return out;
}

// The page the cloud serves: elements received at or after `since`, in receive order; a cloud
// that ignores since serves its whole history.
std::vector<Element> serve(const std::vector<Element> &all, const QString &since, int page,
                           int size, bool honoursSince) {
    std::vector<Element> matching;
    for (const Element &e : all) {
        if (!honoursSince || e.receivedAt >= since) {
            matching.push_back(e);
        }
    }
    const size_t from = size_t(page) * size_t(size);
    if (from >= matching.size()) {
        return {};
    }
    return {matching.begin() + qsizetype(from),
            matching.begin() + qsizetype(std::min(matching.size(), from + size_t(size)))};
}

} // namespace

class TestReceiveWalk : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Whatever the stamps' grouping across pages, a walk takes every element once, and its mark
    // is the newest stamp; a cloud that ignores since is walked whole and leaves the mark alone.
    void everyElementOnce_data() {
        QTest::addColumn<QList<int>>("stamps");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("markSecond"); // -1: no mark
        QTest::addColumn<bool>("honoursSince");
        QTest::addRow("distinct stamps") << QList<int>{1, 2, 3, 4, 5, 6, 7} << 3 << -1 << true;
        QTest::addRow("one stamp over pages")
            << QList<int>{1, 2, 2, 2, 2, 2, 2, 2, 3} << 3 << -1 << true;
        QTest::addRow("a full last page") << QList<int>{1, 1, 2, 2, 3, 3} << 2 << -1 << true;
        QTest::addRow("since a mark") << QList<int>{1, 2, 3, 3, 4, 5} << 2 << 3 << true;
        QTest::addRow("since ignored") << QList<int>{1, 2, 3, 4, 5} << 2 << 3 << false;
        QTest::addRow("empty history") << QList<int>{} << 3 << -1 << true;
    }
    void everyElementOnce() {
        QFETCH(QList<int>, stamps);
        QFETCH(int, pageSize);
        QFETCH(int, markSecond);
        QFETCH(bool, honoursSince);
        const std::vector<Element> all = history(stamps);
        const QString mark = markSecond < 0 ? QString() : stamp(markSecond);
        ReceiveWalk walk(mark, pageSize);
        QStringList taken;
        int asked = 0;
        while (!walk.done()) {
            QVERIFY(++asked <= 100);
            std::vector<Element> page =
                serve(all, walk.since(), walk.page(), pageSize, honoursSince);
            const qsizetype listed = qsizetype(page.size());
            walk.take(page, listed, ReceiveWalk::Repeats::Drop);
            for (const Element &e : page) {
                taken << e.serverId;
            }
        }
        QStringList expected;
        qint64 fresh = 0;
        for (const Element &e : all) {
            if (!honoursSince || mark.isEmpty() || e.receivedAt >= mark) {
                expected << e.serverId;
            }
            fresh += mark.isEmpty() || e.receivedAt > mark ? 1 : 0;
        }
        QCOMPARE(taken, expected);
        QCOMPARE(walk.stamped(), honoursSince);
        QCOMPARE(walk.mark(), honoursSince && !all.empty() ? all.back().receivedAt : mark);
        QCOMPARE(walk.fresh(), fresh);
    }

    // A cloud whose pages never end (always full, always newer) cannot hold a walk forever.
    void endlessCloudIsCut() {
        const int size = 2;
        ReceiveWalk walk(QString(), size);
        int asked = 0;
        int second = 0;
        while (!walk.done() && asked < ReceiveWalk::kMostPages + 10) {
            ++asked;
            std::vector<Element> page{
                {QStringLiteral("a%1").arg(asked),
                 QStringLiteral("2026-12-17T10:00:00.%1Z").arg(++second, 9, 10, QLatin1Char('0'))},
                {QStringLiteral("b%1").arg(asked),
                 QStringLiteral("2026-12-17T10:00:00.%1Z").arg(++second, 9, 10, QLatin1Char('0'))}};
            walk.take(page, size, ReceiveWalk::Repeats::Drop);
        }
        QVERIFY(walk.done());
        QCOMPARE(asked, ReceiveWalk::kMostPages);
    }
};

QTEST_GUILESS_MAIN(TestReceiveWalk)
#include "tst_receive_walk.moc"
