#include "service/pause.h"

#include <QThread>
#include <QtTest>
#include <memory>

class PauseTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { service::setPauseHandler({}); }

    void handlerReceivesEveryPause();
    void interruptionEndsThePause();
};

void PauseTest::handlerReceivesEveryPause()
{
    QList<int> pauses;
    service::setPauseHandler([&](int ms) { pauses << ms; });
    service::pause(10000);
    service::pause(2000);
    QCOMPARE(pauses, (QList<int> { 10000, 2000 }));
}

void PauseTest::interruptionEndsThePause()
{
    // A pause of ten minutes that must end as soon as its thread is asked to stop.
    std::unique_ptr<QThread> worker(QThread::create([] { service::pause(600000); }));
    worker->start();
    worker->requestInterruption();
    QVERIFY(worker->wait(60000));
}

QTEST_GUILESS_MAIN(PauseTest)
#include "tst_pause.moc"
