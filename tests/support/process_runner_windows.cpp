// The process runner by CreateProcess, with the standard handles redirected to files.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "support/process_runner.h"
#include "support/scratch.h"

namespace orvanel::test_support {
namespace {

// An argument as the C library's start-up code splits the command line: in double quotes when
// it is empty or holds blanks or quotes, with a quote and the backslashes before a quote or the
// closing quote escaped by backslashes.
std::string quoted(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
    return argument;
  }
  std::string text = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    text += c;
  }
  text.append(2 * backslashes, '\\');
  return text + '"';
}

// UTF-8 text in the system's UTF-16, so that an argument reaches the program as the same
// characters whatever the test's own ANSI code page.
std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  std::wstring converted(
      static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)),
      L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, converted.data(),
                        static_cast<int>(converted.size()));
  return converted;
}

bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

// The test's own environment with the settings' changes, as the block CreateProcess takes:
// NAME=value strings, each ended by a NUL, and a NUL after the last. Names are compared without
// regard to case, as the system does.
std::string environment_block(const RunSettings& settings) {
  std::vector<std::string> entries;
  char* own = ::GetEnvironmentStringsA();
  for (const char* entry = own; *entry != '\0'; entry += std::strlen(entry) + 1) {
    entries.emplace_back(entry);
  }
  ::FreeEnvironmentStringsA(own);
  for (const auto& [name, value] : settings.environment) {
    std::erase_if(entries, [&](const std::string& entry) {
      // "=C:=C:\\folder" entries name a drive's directory; their name starts after the first '='.
      const std::size_t equals = entry.find('=', 1);
      return same_name(std::string_view(entry).substr(0, equals), name);
    });
    if (value) entries.push_back(name + "=" + *value);
  }
  std::string block;
  for (const std::string& entry : entries) block += entry + '\0';
  return block + '\0';
}

// A file handle the program inherits.
HANDLE inheritable_file(const fs::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileA(path.string().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

const char* const kFullDevice = "";

void set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
  // An empty value removes the variable.
  ::_putenv_s(name.c_str(), value.value_or("").c_str());
}

ProcessOutcome run_process(const ProcessRun& run) {
  const RunSettings& settings = run.settings;
  const bool posix_only =
      settings.address_space_limit != 0 || settings.file_size_limit != 0 ||
      !settings.input_device.empty() || settings.terminate_after_lines != 0 ||
      (settings.output != StandardOutput::file && settings.output != StandardOutput::closed);
  if (posix_only) {
    ADD_FAILURE() << "a setting that only POSIX systems have";
    return {};
  }
  const fs::path in_path = run.directory / ".stdin";
  const fs::path out_path = run.directory / ".stdout";
  const fs::path err_path = run.directory / ".stderr";
  if (run.input) write_file(in_path, *run.input);
  const HANDLE in =
      settings.terminal_input
          ? inheritable_file("CONIN$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING)
          : inheritable_file(run.input ? in_path : fs::path("NUL"), GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = settings.output == StandardOutput::file
                         ? inheritable_file(out_path, GENERIC_WRITE, CREATE_ALWAYS)
                         : nullptr;
  const HANDLE err = inheritable_file(err_path, GENERIC_WRITE, CREATE_ALWAYS);

  const std::string program = fs::absolute(run.program).string();
  std::string command_line = quoted(program);
  for (const std::string& argument : run.arguments) {
    command_line += ' ';
    command_line += quoted(argument);
  }
  std::wstring wide_command_line = wide(command_line);
  // The environment block in the ANSI code page, as CreateProcessW takes one without
  // CREATE_UNICODE_ENVIRONMENT.
  std::string environment = environment_block(settings);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // Wine, which runs these tests, now and then refuses to start a process with an internal
  // error when the machine is busy; another try starts it.
  bool started = false;
  DWORD start_error = 0;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    started = ::CreateProcessW(fs::path(program).c_str(), wide_command_line.data(), nullptr,
                               nullptr, TRUE, 0, environment.data(), run.directory.c_str(),
                               &startup, &process) != 0;
    start_error = started ? 0 : ::GetLastError();
    if (start_error != ERROR_INTERNAL_ERROR) break;
  }
  for (const HANDLE handle : {in, out, err}) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  ProcessOutcome outcome;
  if (started) {
    if (::WaitForSingleObject(process.hProcess, kHangSeconds * 1000) == WAIT_TIMEOUT) {
      ::TerminateProcess(process.hProcess, kHangStatus);
      ::WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    outcome.status = static_cast<int>(status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  } else {
    ADD_FAILURE() << "cannot start " << program << ": error " << start_error;
  }
  if (settings.output == StandardOutput::file) outcome.out = read_file(out_path);
  outcome.err = read_file(err_path);
  for (const fs::path& path : {in_path, out_path, err_path}) fs::remove(path);
  return outcome;
}

}  // namespace orvanel::test_support
