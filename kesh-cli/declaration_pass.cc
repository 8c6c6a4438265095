// The declaration pass: every SET target, DEFUN and device form of the script is
// recorded before anything is emitted.
#include <algorithm>
#include <array>
#include <cctype>
#include <set>

#include "symbols.h"
#include "transpile_messages.h"
#include "transpiler.h"

namespace {

/// The lines one device form asks for. A setup line with arguments is written
/// as its pieces around the translated arguments: "f(" a ", " b ");".
struct DeviceForm {
  std::string_view name;
  std::vector<std::string_view> includes;
  std::vector<std::string_view> declarations;
  std::vector<std::string_view> setupPieces;  ///< empty: no setup line
};

const std::vector<DeviceForm>& deviceForms() {
  static const std::vector<DeviceForm> forms = {
      {"USE-WIRE", {"#include <Wire.h>"}, {}, {"Wire.begin();"}},
      {"USE-SERVO", {"#include <Servo.h>"}, {"static Servo _kesh_servo[8];"}, {}},
      {"USE-SPI", {"#include <SPI.h>"}, {}, {}},
      {"USE-SD", {"#include <SD.h>", "#include <SPI.h>"}, {}, {"SD.begin(", ");"}},
      {"USE-NEOPIXEL",
       {"#include <Adafruit_NeoPixel.h>"},
       {"static Adafruit_NeoPixel _kesh_neo(0, 0, NEO_GRB + NEO_KHZ800);"},
       {"keshNeoBegin(", ", ", ");"}},
      {"USE-DHT", {"#include <DHT.h>"}, {"static DHT _kesh_dht(0, 0);"}, {"keshDHTSetup(", ", ", ");"}},
      {"USE-LCD",
       {"#include <LiquidCrystal_I2C.h>"},
       {"static LiquidCrystal_I2C _kesh_lcd(0x27, 16, 2);"},
       {"keshLCDSetup(", ", ", ", ", ");"}},
      {"USE-MP3",
       {"#include <DFRobotDFPlayerMini.h>"},
       {"static SoftwareSerial _kesh_mp3ss(10, 11);", "static DFRobotDFPlayerMini _kesh_mp3;"},
       {"keshMP3Setup();"}},
      {"USE-RTC", {"#include <RTClib.h>"}, {"static RTC_DS1307 _kesh_rtc;"}, {"keshRTCBegin();"}},
      {"USE-BMP280", {"#include <Adafruit_BMP280.h>"}, {"static Adafruit_BMP280 _kesh_bmp;"}, {"_kesh_bmp.begin(0x76);"}},
      {"USE-MAX7219",
       {"#include <LedControl.h>"},
       {"static LedControl _kesh_lc(0,0,0,0);"},
       {"keshLCSetup(", ", ", ", ", ", ", ");"}},
      {"USE-MOTOR", {"#include <AFMotor.h>"}, {"static AF_DCMotor _kesh_mot(1);"}, {}},
      {"USE-TFT", {"#include <TFT.h>", "#include <SPI.h>"}, {"static TFT _kesh_tft(10, 9, 8);"}, {"_kesh_tft.begin();"}},
      {"USE-SOFTWARESERIAL", {"#include <SoftwareSerial.h>"}, {"static SoftwareSerial _kesh_sserial(10, 11);"}, {}},
      {"USE-HCSR04", {}, {}, {}},
      {"USE-LM35", {}, {}, {}},
  };
  return forms;
}

const DeviceForm* findDeviceForm(std::string_view name) {
  const auto& forms = deviceForms();
  auto it = std::find_if(forms.begin(), forms.end(), [&](const DeviceForm& d) { return d.name == name; });
  return it == forms.end() ? nullptr : &*it;
}

void addOnce(std::vector<std::string>& list, const std::string& line) {
  if (std::find(list.begin(), list.end(), line) == list.end()) list.push_back(line);
}

}  // namespace

bool isDeviceForm(std::string_view name) { return findDeviceForm(name) != nullptr; }

bool deviceLinesUseName(std::string_view id) {
  // Every word of the device lines made only of the characters of a script's
  // C identifiers: class names such as DHT, objects such as SD, library macros.
  static const std::set<std::string, std::less<>> names = [] {
    std::set<std::string, std::less<>> found;
    auto collect = [&](std::string_view text) {
      std::string word;
      for (size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : ' ';
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
          word.push_back(c);
          continue;
        }
        bool identifier = !word.empty() && !std::isdigit(static_cast<unsigned char>(word[0]));
        if (identifier && std::none_of(word.begin(), word.end(), [](char w) { return std::islower(w); })) {
          found.insert(word);
        }
        word.clear();
      }
    };
    for (const DeviceForm& d : deviceForms()) {
      for (const auto* lines : {&d.includes, &d.declarations, &d.setupPieces}) {
        for (std::string_view line : *lines) collect(line);
      }
    }
    return found;
  }();
  return names.contains(id);
}

transpiler newTranspiler(bool strict) {
  transpiler t;
  t.strict = strict;
  return t;
}

void transpiler::addInclude(const std::string& inc) { addOnce(includes, inc); }
void transpiler::addGlobal(const std::string& g) { addOnce(globalsExtra, g); }
void transpiler::addSetup(const std::string& s) { addOnce(setupLines, s); }

void transpiler::scanForms(const std::vector<ExprPtr>& forms) {
  // The C names depend on every SET target and DEFUN of the script, and setup
  // lines are written while the pass below still walks: so they are known first.
  for (const ExprPtr& f : forms) collectNames(f);
  for (const ExprPtr& f : forms) scanForm(f);
}

std::vector<std::string> parameterIds(const Expr& d) {
  std::vector<std::string> ids;
  const Expr* params = element(d, 2);
  if (!params || !params->IsList) return ids;
  for (const ExprPtr& p : params->List) ids.push_back(cIdent(atomText(p.get())));
  return ids;
}

void transpiler::warnSharedNames() {
  auto listed = [](const std::vector<std::string>& spellings) {
    std::string out;
    for (const std::string& s : spellings) out += (out.empty() ? "" : ", ") + quoted(s);
    return out;
  };
  for (const Spellings::Shared& s : variableSpellings_.shared()) {
    warn(msg::kSharedVariable, listed(s.spellings), names.variable(s.id));
  }
  for (const Spellings::Shared& s : functionSpellings_.shared()) {
    warn(msg::kSharedFunction, listed(s.spellings), names.function(s.id));
  }
}

void transpiler::collectNames(const ExprPtr& f) {
  // The same walk as scanForm's, noting only the names.
  if (!f || !f->IsList) return;
  DepthGuard guard(*this);
  if (guard.tooDeep()) return;
  std::string name = callName(f.get());
  // Spellings are noted for names only: a list where a name belongs is none.
  auto noteVariable = [&](const Expr* n) {
    if (n && !n->IsList) variableSpellings_.add(cIdent(n->Atom), n->Atom);
  };
  if (name == "DEFUN" && f->List.size() >= 3) {
    const Expr* fn = element(*f, 1);
    names.addFunction(cIdent(atomText(fn)));
    if (!fn->IsList) functionSpellings_.add(cIdent(fn->Atom), fn->Atom);
    defunAtoms_.emplace(atomText(fn));
    if (const Expr* params = element(*f, 2); params->IsList) {
      for (const ExprPtr& p : params->List) noteVariable(p.get());
    }
    for (size_t i = 3; i < f->List.size(); ++i) collectNames(f->List[i]);
    return;
  }
  if (name == "SET") {
    if (const Expr* target = element(*f, 1); target && !target->IsList) {
      names.addGlobal(cIdent(target->Atom));
      noteVariable(target);
    }
  }
  if (name == "FOR" && argCount(*f) >= 3) noteVariable(element(*f, 1));
  for (const ExprPtr& e : f->List) collectNames(e);
}

void transpiler::addDeviceLines(const Expr& f, const std::string& name) {
  const DeviceForm* device = findDeviceForm(name);
  if (!device) return;
  for (std::string_view inc : device->includes) addInclude(std::string(inc));
  for (std::string_view decl : device->declarations) addGlobal(std::string(decl));
  if (device->setupPieces.empty()) return;
  size_t needed = device->setupPieces.size() - 1;
  if (argCount(f) < needed) return;
  std::string line(device->setupPieces[0]);
  for (size_t i = 1; i <= needed; ++i) {
    line += emitExpr(element(f, i));
    line += device->setupPieces[i];
  }
  addSetup(line);
}

void transpiler::scanForm(const ExprPtr& f) {
  if (!f || !f->IsList) return;
  DepthGuard guard(*this);
  if (guard.tooDeep()) return;  // the emitters warn when they reach this depth
  std::string name = callName(f.get());
  if (name == "DEFUN" && f->List.size() >= 3) {
    noteFormSpelling(*f, name);
    std::string_view written = atomText(element(*f, 1));
    std::string fn = cIdent(written);
    if (!defuns.contains(fn)) order.push_back(fn);
    defuns[fn] = f;
    defunsByName_[upperCase(written)] = f.get();
    for (const std::string& p : parameterIds(*f)) scope.insert(p);
    for (size_t i = 3; i < f->List.size(); ++i) scanForm(f->List[i]);
    return;
  }
  if (name == "SET") {
    const Expr* target = element(*f, 1);
    if (target && !target->IsList) {
      std::string id = cIdent(target->Atom);
      globals.insert(id);
      scope.insert(id);
    }
  } else {
    addDeviceLines(*f, name);
  }
  for (const ExprPtr& e : f->List) scanForm(e);
}

std::string transpiler::declArgs(const Expr& d) const {
  std::vector<std::string> ids = parameterIds(d);
  std::string out;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ", ";
    out += "int";
    // A name given twice binds the last argument, as in the interpreter; the
    // earlier ones stay unnamed, since C allows each name once.
    if (std::find(ids.begin() + static_cast<std::ptrdiff_t>(i) + 1, ids.end(), ids[i]) == ids.end()) {
      out += " " + names.variable(ids[i]);
    }
  }
  return out;
}
