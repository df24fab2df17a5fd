// kwm-render --trace [--module PATH] [--param NAME=VALUE ...] [--windowed] [--chunk BYTES] [WORLD]
#include <CLI/CLI.hpp>

#include <iostream>

#include "render_job.h"

int main(int argc, char** argv) {
  using namespace kwm::render;
  RenderJob job;
  job.modulePath = defaultModulePath();
  std::vector<std::string> params;

  CLI::App app{"Plays a kwm22 world in the module, hosted by the browser stand-in.", "kwm-render"};
  app.set_version_flag("--version", "kwm-render " KWM_VERSION);
  app.add_flag("--trace", job.printTrace, "Print every call between the stand-in and the module");
  app.add_option("--module", job.modulePath, "The module to load (default: " + job.modulePath + ")");
  app.add_option("--param", params, "An embed parameter NAME=VALUE; repeat for more, in page order")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_flag("--windowed", job.windowed, "Refuse windowless mode: the embed always gets a child window");
  app.add_option("--duration", job.durationMs, "Milliseconds of virtual time to run (default 500)")
      ->check(CLI::Range(0u, 3600u * 1000u));
  app.add_option("--chunk", job.chunkBytes, "Bytes of the world file per NPP_Write (default 65536)")
      ->check(CLI::Range(1u, 64u * 1024u * 1024u));
  app.add_option("WORLD", job.world, "A world file to stream to the embed")->check(CLI::ExistingFile);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kExitBadArguments;
  }

  for (const std::string& param : params) {
    size_t equals = param.find('=');
    if (equals == 0 || equals == std::string::npos) {
      std::cerr << "kwm-render: --param wants NAME=VALUE, not \"" << param << "\"\n";
      return kExitBadArguments;
    }
    job.params.emplace_back(param.substr(0, equals), param.substr(equals + 1));
  }
  return runJob(job, std::cout, std::cerr);
}
