#include "common/commondata.h"
#include "common/singleton.h"
#include "foundation/logcapture.h"

#include <QThread>
#include <QtTest>

#include <atomic>

namespace {
struct Counted : Singleton<Counted> {
    static inline std::atomic<int> constructed{0};
    Counted() { ++constructed; }
};
}  // namespace

class TestCommonData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshInstance();
    void settersLogOldAndNew();
    void connectTypeTakesWireNumbers();
    void singletonIsCreatedOnce();
};

void TestCommonData::freshInstance()
{
    LogCapture log;
    CommonData* data = CommonData::instance();
    QCOMPARE(log.count("CommonData constructor"), 1);
    QCOMPARE(int(data->getControlStatus()), -1);
    QCOMPARE(int(data->getVoiceStatus()), -1);
    QCOMPARE(data->getVoiceRequest(), false);
    QCOMPARE(int(data->getConnectType()), -1);
    QCOMPARE(data->getKeyboaedARstate(), false);
    QCOMPARE(data->getCommunity(), false);
    QCOMPARE(CommonData::instance(), data);
    QCOMPARE(CommonData::Controlling, Controlling);
}

void TestCommonData::settersLogOldAndNew()
{
    CommonData* data = CommonData::instance();
    LogCapture log;
    data->setControlStatus(CommonData::BeControlled);
    data->setControlStatus(BeControlled);  // unchanged: still logged
    data->setVoiceStatus(VoiceTalking);
    data->setVoiceRequest(true);
    data->setKeyboaedARstate(true);
    data->setCommunity(true);
    const QStringList expected{
        "Control status changed from -1 to 0", "Control status changed from 0 to 0",
        "Voice status changed from -1 to 1",   "Voice request changed from false to true",
        "Keyboard AR state changed from false to true", "Community state changed from false to true",
    };
    QCOMPARE(log.entries().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(log.entries().at(i).text, expected.at(i));
        QCOMPARE(log.entries().at(i).type, QtDebugMsg);
    }
    QCOMPARE(data->getControlStatus(), BeControlled);
    QCOMPARE(data->getVoiceStatus(), VoiceTalking);
    QVERIFY(data->getVoiceRequest() && data->getKeyboaedARstate() && data->getCommunity());
}

void TestCommonData::connectTypeTakesWireNumbers()
{
    CommonData* data = CommonData::instance();
    LogCapture log;
    data->setConnectType(ConnectBySignaling);
    QCOMPARE(data->getConnectType(), ConnectBySignaling);
    data->setConnectType(-1);
    QCOMPARE(data->getConnectType(), ConnectNone);
    QCOMPARE(log.entries().at(1).text, QString("Connection type changed from 1 to -1"));
}

void TestCommonData::singletonIsCreatedOnce()
{
    QList<QThread*> threads;
    std::atomic<Counted*> seen[8] = {};
    for (int i = 0; i < 8; ++i)
        threads.append(QThread::create([&seen, i] { seen[i] = Counted::instance(); }));
    for (QThread* t : threads)
        t->start();
    for (QThread* t : threads) {
        QVERIFY(t->wait(10000));
        delete t;
    }
    QCOMPARE(Counted::constructed.load(), 1);
    for (auto& s : seen)
        QCOMPARE(s.load(), Counted::instance());
}

QTEST_GUILESS_MAIN(TestCommonData)
#include "tst_commondata.moc"
