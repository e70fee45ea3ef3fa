// A download component whose transfers bind through the fake platform and run
// on a clock the test moves on, with its events recorded.
#pragma once

#include "bscb.h"
#include "downloader.h"
#include "enginefixture.h"
#include "eventlog.h"
#include "fakeplatform.h"
#include "manualclock.h"
#include "texts.h"

#include <memory>

namespace korva::test
{

class TransferTest : public EngineTest
{
protected:
    FakePlatform platform;
    const std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<TDownloader> downloader = std::make_unique<TDownloader>();
    EventLog log{*downloader};
    const int transfersBefore = TBSCB::liveCount();
    const int fakesBefore = FakeObject::alive();

    void SetUp() override
    {
        downloader->setUrlMonServices(platform.services());
    }

    // A transfer started by the component, on the test's clock.
    ComPtr<TBSCB> start(const QString& address = "http://example.com/")
    {
        ComPtr<TBSCB> transfer = downloader->StartDownload(address);
        transfer->setClock(clock);
        return transfer;
    }

    // The binding the platform makes for transfer; it holds a reference on the
    // transfer until finish().
    static ComPtr<FakeBinding> bindingFor(TBSCB* transfer)
    {
        return ComPtr<FakeBinding>::adopt(new FakeBinding(transfer));
    }

    // A transfer whose binding has started (OnStartBinding answered).
    struct Running {
        ComPtr<TBSCB> transfer;
        ComPtr<FakeBinding> binding;
    };
    Running startRunning(const QString& address = "http://example.com/")
    {
        Running running{start(address), nullptr};
        running.binding = bindingFor(running.transfer.get());
        EXPECT_EQ(running.binding->start(), S_OK);
        return running;
    }
};

} // namespace korva::test
