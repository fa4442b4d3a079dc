// The command channel of a network camera: id classes, waited commands against a fake worker
// (answers, time-outs, completions before the wait), the value cache and engine start/stop.

#include <gtest/gtest.h>

#include "camera/device_enum.h"
#include "net/g_dev.h"
#include "net/g_eng.h"
#include "net/g_impl_open.h"
#include "net/g_mgr.h"
#include "fake_worker.h"

namespace halvec {
namespace {
using test::FakeWorker;
using test::le32;

TEST(CommandChannel, IdClassesDecideWhatIsQueued)
{
    auto dev = std::make_shared<GDev>();
    struct Case {
        std::uint32_t id;
        bool queued;
    } cases[] = {
        {11, true},                                // exposure time: a camera command
        {0x1FFFFFFF, true},                        // the last camera id
        {0x20000000, false},                       // accepted and ignored
        {0x3FFFFFFF, false}, {0x40000001, false},  // engine parameters never reach the queue
        {0x40000003, false}, {0x7FFFFFFF, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dev->PostCommand(c.id, 5), S_OK) << std::hex << c.id;
        const auto cmd = dev->takeCommand();
        EXPECT_EQ(cmd != nullptr, c.queued) << std::hex << c.id;
        if (cmd) {
            EXPECT_EQ(cmd->id, c.id);
            EXPECT_EQ(cmd->params[0], 5u);
            EXPECT_FALSE(cmd->response);  // posting never waits
        }
    }
}

TEST(CommandChannel, QueuedInSubmissionOrderWithTheirParametersAndData)
{
    auto dev = std::make_shared<GDev>();
    const std::uint8_t bytes[3] = {1, 2, 3};
    EXPECT_EQ(dev->PostCommandArgs(47, {100, 200, 0, 0}, false), S_OK);
    EXPECT_EQ(dev->PostCommandData(2, bytes, 3), S_OK);
    auto a = dev->takeCommand();
    auto b = dev->takeCommand();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->id, 47u);
    EXPECT_EQ(a->params[0], 100u);
    EXPECT_EQ(a->params[1], 200u);
    EXPECT_EQ(a->timeout, 150u);
    EXPECT_EQ(b->id, 2u);
    EXPECT_EQ(b->data, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(dev->takeCommand());
}

TEST(CommandChannel, WaitedQueryGetsTheWorkersAnswerAndEachSubmissionWakesIt)
{
    auto dev = std::make_shared<GDev>();
    FakeWorker worker(dev);
    worker.answer(0x4010, {{9, 8, 7}, S_OK});
    std::vector<std::uint8_t> answer;
    EXPECT_EQ(dev->QueryCommand(0x4010, {3, 1024, 0, 0}, &answer), S_OK);
    EXPECT_EQ(answer, (std::vector<std::uint8_t>{9, 8, 7}));
    EXPECT_EQ(dev->PostCommand(11, 1), S_OK);
    EXPECT_EQ(worker.wakes_.load(), 2);
}

TEST(CommandChannel, CompletionBeforeTheWaitBeginsIsNotLost)
{
    auto dev = std::make_shared<GDev>();
    FakeWorker worker(dev, true);  // answers inside the wake-up, before the submitter waits
    worker.answer(34, {le32(-7), S_OK});
    std::int32_t v = 0;
    EXPECT_EQ(QueryValue(dev, 34, 0, &v), S_OK);
    EXPECT_EQ(v, -7);
}

TEST(CommandChannel, RefusedWriteIsReportedNotSwallowed)
{
    auto dev = std::make_shared<GDev>();
    FakeWorker worker(dev);
    worker.answer(0x4011, {{}, E_FAIL});
    const std::uint8_t block[4] = {};
    EXPECT_EQ(dev->SendCommandData(0x4011, 64, block, 4), E_FAIL);
    EXPECT_EQ(dev->PostCommandArgs(0x4006, {0, 4096, 0, 0}, true), S_OK);  // no answer configured: done
}

TEST(CommandChannel, UnansweredWaitTimesOutAndLeavesTheCommandQueued)
{
    auto dev = std::make_shared<GDev>();
    std::vector<std::uint8_t> answer{1};
    EXPECT_EQ(dev->QueryCommand(0x10000000, {}, &answer), kNetTimeout);
    EXPECT_EQ(answer, std::vector<std::uint8_t>{1});  // untouched
    auto late = dev->takeCommand();
    ASSERT_TRUE(late);
    ASSERT_TRUE(late->response);
    // A completion after the submitter gave up does no harm: the slot is still alive.
    late->response->complete(S_OK, [&] { late->data = {5}; });
    EXPECT_TRUE(late->response->waitDone(0));
}

TEST(CommandChannel, SingleValueReads)
{
    auto dev = std::make_shared<GDev>();
    FakeWorker worker(dev);
    worker.answer(4127, {le32(1234), S_OK});
    worker.answer(23, {{1, 2}, S_OK});  // not a 4-byte answer
    worker.answer(4131, {le32(250), S_OK});
    dev->storeCachedValue(4131, -100);
    dev->storeCachedValue(23, 5);  // not an id the camera reports on its own: ignored by reads

    std::int32_t v = 0;
    EXPECT_EQ(ReadValue(dev, 4131, &v), S_OK);
    EXPECT_EQ(v, -100);  // from the cache
    EXPECT_TRUE(worker.seen().empty());
    EXPECT_EQ(ReadValue(dev, 4127, &v), S_OK);
    EXPECT_EQ(v, 1234);
    EXPECT_EQ(ReadValue(dev, 23, &v), E_INVALIDARG);
    ASSERT_EQ(worker.seen().size(), 2u);
    EXPECT_EQ(worker.seen()[0].id, 4127u);
    EXPECT_EQ(worker.seen()[0].params[0], 0u);

    EXPECT_EQ(QueryValue(dev, 4127, 3, &v), S_OK);
    EXPECT_EQ(worker.seen().back().params[0], 3u);
    EXPECT_EQ(ReadValue(nullptr, 4131, &v), E_UNEXPECTED);
    EXPECT_EQ(QueryValue(nullptr, 4127, 0, &v), E_UNEXPECTED);
}

TEST(CommandChannel, EngineStartsOnceAndStopsOnce)
{
    auto dev = std::make_shared<GDev>();
    dev->hdrSize = 16;
    dev->maxPayload = 100;
    dev->packetSize = 100;
    dev->info.modes.push_back(GMode{40, 10});
    std::atomic<int> fatals{0};
    dev->onEvent = [&](std::uint32_t code, std::int32_t) { fatals += code == 0x80000001u ? 1 : 0; };

    EXPECT_EQ(dev->StopEngine(), S_FALSE);
    EXPECT_EQ(dev->PostCommand(kParamWaitPercent, 0), S_OK);  // no engine: nothing to change
    EXPECT_EQ(dev->StartEngine(0, 0, {}), S_OK);
    const auto first = dev->engine();
    EXPECT_EQ(dev->StartEngine(0, 0, {}), S_FALSE);
    EXPECT_EQ(dev->engine(), first);

    EXPECT_EQ(dev->PostCommand(kParamWaitPercent, 100), S_OK);
    EXPECT_EQ(dev->PostCommand(kParamPause, 2), S_OK);
    EXPECT_EQ(dev->PostCommand(kParamFlush, 0), S_OK);
    EXPECT_EQ(first->waitPercent.load(), 100u);
    EXPECT_EQ(first->paused.load(), 1);
    EXPECT_FALSE(dev->takeCommand());

    EXPECT_EQ(dev->StopEngine(), S_OK);
    EXPECT_FALSE(dev->engine());
    EXPECT_EQ(dev->StopEngine(), S_FALSE);
}

TEST(NetworkOpen, TildeIdsFailWithoutAManagerOrCamera)
{
    EXPECT_EQ(GImplOpen(u"~cam1", u""), nullptr);
    EXPECT_EQ(OpenInternal(u"~cam1"), nullptr);

    auto dev = std::make_shared<GDev>();
    FakeWorker worker(dev);
    worker.mgr().devices["cam1"] = dev;
    EXPECT_EQ(FindDevice(&worker.mgr(), "cam1"), dev);
    EXPECT_EQ(FindDevice(&worker.mgr(), "cam"), nullptr);  // names compare whole
    EXPECT_EQ(GImplOpen(u"~", u""), nullptr);
    EXPECT_EQ(GImplOpen(u"~cam2", u""), nullptr);
    EXPECT_EQ(GImplOpen(u"~" + std::u16string(300, u'a'), u""), nullptr);

    std::vector<EnumEntry> list(1);
    dev->entry.name[0] = u'N';
    GigeEnumAppend(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].name[0], u'N');
}

}  // namespace
}  // namespace halvec
