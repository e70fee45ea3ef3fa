// A download component whose transfers bind through the fake platform, with
// its events recorded.
#pragma once

#include "bscb.h"
#include "downloader.h"
#include "enginefixture.h"
#include "eventlog.h"
#include "fakeplatform.h"
#include "texts.h"

#include <memory>

namespace korva::test
{

class TransferTest : public EngineTest
{
protected:
    FakePlatform platform;
    std::unique_ptr<TDownloader> downloader = std::make_unique<TDownloader>();
    EventLog log{*downloader};
    const int transfersBefore = TBSCB::liveCount();
    const int fakesBefore = FakeRefCount::alive();

    void SetUp() override
    {
        downloader->setUrlMonServices(platform.services());
    }

    ComPtr<TBSCB> start(const QString& address = "http://example.com/")
    {
        return downloader->StartDownload(address);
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
