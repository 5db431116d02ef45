#include "OleWorkbookHelper.h"

#include "GsfSupport.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <mutex>

namespace Names {

namespace {
std::string OutputError(GsfOutput *Output, const char *Fallback) {
  const GError *Err = gsf_output_error(Output);
  return (Err && Err->message) ? std::string(Err->message) : std::string(Fallback);
}
} // namespace

bool WriteOleWorkbook(const char *Path, const char *Data, std::size_t Size, std::string &Error) {
  InitGsfOnce();
  GError *Err = nullptr;
  GsfOutput *Sink = gsf_output_stdio_new(Path, &Err);
  if (!Sink) {
    Error = TakeError(Err, "cannot create the file");
    return false;
  }
  bool Ok = true;
  GsfOutfile *Ole = gsf_outfile_msole_new(Sink);
  if (!Ole) {
    Error = "cannot create the compound file";
    Ok = false;
  } else {
    GsfOutput *Stream = gsf_outfile_new_child(Ole, "Workbook", FALSE);
    if (!Stream) {
      Error = "cannot create the workbook stream";
      Ok = false;
    } else {
      if (!gsf_output_write(Stream, Size, reinterpret_cast<const guint8 *>(Data))) {
        Error = OutputError(Stream, "cannot write the workbook stream");
        Ok = false;
      }
      if (!gsf_output_close(Stream) && Ok) {
        Error = OutputError(Stream, "cannot close the workbook stream");
        Ok = false;
      }
      g_object_unref(Stream);
    }
    if (!gsf_output_close(GSF_OUTPUT(Ole)) && Ok) {
      Error = OutputError(GSF_OUTPUT(Ole), "cannot finish the compound file");
      Ok = false;
    }
    g_object_unref(Ole);
  }
  if (!gsf_output_is_closed(Sink) && !gsf_output_close(Sink) && Ok) {
    Error = OutputError(Sink, "cannot close the file");
    Ok = false;
  }
  g_object_unref(Sink);
  return Ok;
}

} // namespace Names
