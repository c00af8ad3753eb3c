// doctor: the health check, without the program's start-up (it is most
// needed when start-up fails).
#include "app/Commands.h"
#include "app/Doctor.h"

namespace jc::app {

int CmdDoctor(CommandContext& ctx) {
  bool tsv = false;
  for (const std::string& a : ctx.args) {
    if (a == "--tsv") tsv = true;
    else return ctx.Usage(UnexpectedArgument(a));
  }
  const health::Report report = health::RunDoctor(DoctorSetup(ctx.paths, KoreanMessages()));
  if (tsv) PrintDoctorTsv(report, ctx.out);
  else PrintDoctorReport(report, ctx.out);
  ctx.Status(DoctorSummary(report));
  return report.Failed() ? kExitFailed : kExitOk;
}

}  // namespace jc::app
