// thermal-capture: loads the camera SDK, counts the frames it streams for three
// seconds, saves the first frame a channel yields, and stops.

#include <cstdio>

#include "capture/arguments.h"
#include "capture/frame_delegate.h"
#include "capture/probe.h"
#include "platform/system.h"
#include "sdk/sdk_api.h"

int main(int argc, char** argv) {
  switch (captureRequest(argc, argv)) {
    case CaptureRequest::help:
      printUsage();
      return 0;
    case CaptureRequest::version:
      printVersion();
      return 0;
    case CaptureRequest::run:
      break;
  }
  // Output nobody reads (`| head -1`) must not cut the run short: the SDK is
  // still to be stopped and the frame saved. Nor may a file-size limit: the
  // dump's write then fails and says so.
  ignoreWriteSignals();
  const SdkLoad load = loadSdk();
  if (load.status != LoadStatus::loaded) return 1;
  const SdkApi& api = load.api;

  api.SetNewIRFrameDelegate(onIR);

  startSdk(api);

  sleepMilliseconds(3000);
  std::printf("frames=%d\n", static_cast<int>(g_frames.load(std::memory_order_relaxed)));

  probeChannels(api);
  api.Stop();
  std::printf("done\n");
  return 0;
}
