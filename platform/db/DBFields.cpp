// Fields: reading and writing the current record's values, their texts and checks.
#include <cmath>
#include <cstdio>

#include "CodePage.h"
#include "DB.h"
#include "FormFloat.h"

namespace DB {

namespace {

// The value of a field without a dataset. TField::Value returns a reference, so it needs an object
// that outlives the call.
const TFieldValue NullValue;

// Line breaks don't count as blanks, so a number followed by one is refused by the parsers below.
bool IsBlank(char C) { return C == ' ' || C == '\t'; }

std::string_view Trimmed(std::string_view S) {
  while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
  return S;
}

// Takes blanks around the number and one sign, then nothing but digits: " -12 " is read, "1 000"
// and "+" are not. Value stays untouched on failure.
bool TryTextToInt64(std::string_view Text, std::int64_t& Value) {
  Text = Trimmed(Text);
  if (Text.empty()) return false;
  bool negative = Text.front() == '-';
  if (Text.front() == '-' || Text.front() == '+') Text.remove_prefix(1);
  if (Text.empty()) return false;
  std::uint64_t magnitude = 0;
  for (char c : Text) {
    if (c < '0' || c > '9') return false;
    // Stops before the next step could wrap: at most 1844674407370955160 passes, and ten times
    // that plus 9 still fits in 64 unsigned bits.
    if (magnitude > (UINT64_MAX - 9) / 10) return false;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // The negative side reaches one further, because "-9223372036854775808" is valid while the same
  // digits without the sign are not.
  if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + (negative ? 1 : 0)) return false;
  // The sign is applied in unsigned arithmetic, since 9223372036854775808 has no positive int64
  // that could be negated.
  Value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

bool TryTextToFloat(std::string_view Text, double& Value) {
  FormFloat::TDecimal decimal;
  if (!FormFloat::ParseDecimal(Trimmed(Text), decimal)) return false;
  Value = FormFloat::DecimalToDouble(decimal);
  // A result that is infinite or not a number counts as a failure, although Value has been written
  // by then.
  return std::isfinite(Value);
}

std::string FloatText(double Value) { return FormFloat::DoubleToText(Value, false); }

// The dates a TDateTime can hold: 0001-01-01 to 9999-12-31.
constexpr double MinDateTime = -693593.0;
// An exclusive bound: 9999-12-31 is day 2958465, and its times of day lie between that and this
// number.
constexpr double MaxDateTime = 2958466.0;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end of the year. January 1970
  // thus belongs to year 1969.
  y -= m <= 2;
  // Rounds down for negative years too, where plain division would round towards zero. An era is
  // 400 years, after which the calendar repeats; it has 146097 days.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // With March as month 0, (153 * month + 2) / 5 gives the days before that month: 0, 31, 61, 92
  // for March to June.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 1970-01-01 itself this is 4 *
  // 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Undoes DaysFromCivil by way of the same March years. Day 0 gives era 4 and day 135080 in it,
// then year 369 of the era, day 306 of that year and month 10 from March. That is January 1, and
// the last line adds the year back for January and February: 1970.
void CivilFromDays(std::int64_t z, int& Year, int& Month, int& Day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The leap days are taken out before the division by 365; otherwise days late in the era would
  // land in a later year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  Year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (Month <= 2));
}

// Subtracted to get from days since 1970 to TDateTime days, and added for the way back: 1970-01-01
// is day 25569.
constexpr std::int64_t UnixDayOfDateTimeZero = -25569;  // 1899-12-30
constexpr std::int64_t MillisecondsPerDay = 86400000;

// Month must be 1 to 12, since it indexes the table. 1900 gets 28 days in February, 2000 gets 29.
int DaysInMonth(int Year, int Month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  return Month == 2 && leap ? 29 : days[Month - 1];
}

// The platform's dates before 1899-12-30 count the day down and the time of day up: 06:00
// on 1899-12-29 is -1.25. These two keep that rule in one place.
double DateTimeFromParts(std::int64_t Day, std::int64_t Milliseconds) {
  double time = static_cast<double>(Milliseconds) / MillisecondsPerDay;
  return Day < 0 ? static_cast<double>(Day) - time : static_cast<double>(Day) + time;
}

void PartsFromDateTime(double Value, std::int64_t& Day, std::int64_t& Milliseconds) {
  // Cuts towards zero instead of rounding down, as dates before day 0 need: -1.25 gives day -1 and
  // a quarter of a day, 21600000 ms. Rounding down would give day -2.
  Day = static_cast<std::int64_t>(std::trunc(Value));
  // Rounded to the nearest millisecond, because most times of day have no exact binary fraction.
  Milliseconds = std::llround(std::fabs(Value - static_cast<double>(Day)) * MillisecondsPerDay);
  if (Milliseconds >= MillisecondsPerDay) {  // rounded up to the next midnight
    Milliseconds -= MillisecondsPerDay;
    Day += Value < 0 ? -1 : 1;
  }
}

// Reads exactly Count digits and cuts them off the front. On failure Text is left whole, but Value
// may have changed.
bool Digits(std::string_view& Text, int Count, int& Value) {
  if (Text.size() < static_cast<std::size_t>(Count)) return false;
  Value = 0;
  for (int i = 0; i < Count; ++i) {
    char c = Text[static_cast<std::size_t>(i)];
    if (c < '0' || c > '9') return false;
    Value = Value * 10 + (c - '0');
  }
  Text.remove_prefix(static_cast<std::size_t>(Count));
  return true;
}

// Takes C off the front if it is there and otherwise leaves Text alone, so TryTextToDateTime can
// use it both for required separators and to probe for optional parts.
bool Expect(std::string_view& Text, char C) {
  if (Text.empty() || Text.front() != C) return false;
  Text.remove_prefix(1);
  return true;
}

}  // namespace

System::TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int Millisecond) {
  // The tests run from left to right, so DaysInMonth is asked with a valid month. Hour 24 and
  // second 60 are refused, which keeps the milliseconds below one full day.
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month) ||
      Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59 || Second < 0 || Second > 59 || Millisecond < 0 ||
      Millisecond > 999)
    throw SysUtils::EConvertError("Invalid argument to date encode");
  std::int64_t day = DaysFromCivil(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) - UnixDayOfDateTimeZero;
  std::int64_t ms = ((static_cast<std::int64_t>(Hour) * 60 + Minute) * 60 + Second) * 1000 + Millisecond;
  return DateTimeFromParts(day, ms);
}

// Writes the date as YYYY-MM-DD, adds the time unless it is midnight, and adds milliseconds unless
// they are 0: 1.5 becomes "1899-12-31 12:00:00". A midnight value therefore looks like a plain
// date even when DateOnly is false.
std::string DateTimeToText(System::TDateTime Value, bool DateOnly) {
  std::int64_t day, ms;
  PartsFromDateTime(Value, day, ms);
  int year, month, dayOfMonth;
  CivilFromDays(day + UnixDayOfDateTimeZero, year, month, dayOfMonth);
  // Written digit by digit: a loop over many records formats a date each.
  std::string text;
  // The length of the longest usual form, YYYY-MM-DD HH:MM:SS.mmm, so the text grows without a
  // second allocation.
  text.reserve(23);
  // Digits come out last first, so they are buffered, padded with zeros up to Width and then
  // written in reverse: 7 with width 2 gives "07".
  auto digits = [&text](int Value, int Width) {
    char buffer[12];
    int n = 0;
    unsigned magnitude = static_cast<unsigned>(Value < 0 ? -Value : Value);
    do buffer[n++] = static_cast<char>('0' + magnitude % 10), magnitude /= 10;
    while (magnitude != 0);
    if (Value < 0) text += '-';
    for (int i = n; i < Width; ++i) text += '0';
    while (n > 0) text += buffer[--n];
  };
  digits(year, 4);
  text += '-';
  digits(month, 2);
  text += '-';
  digits(dayOfMonth, 2);
  if (!DateOnly && ms != 0) {
    int hour = static_cast<int>(ms / 3600000), minute = static_cast<int>(ms / 60000 % 60);
    int second = static_cast<int>(ms / 1000 % 60), milli = static_cast<int>(ms % 1000);
    text += ' ';
    digits(hour, 2);
    text += ':';
    digits(minute, 2);
    text += ':';
    digits(second, 2);
    if (milli != 0) {
      text += '.';
      digits(milli, 3);
    }
  }
  return text;
}

// Reads a date, alone or followed by a space or T and at least hours and minutes; seconds, a
// fraction and a zone may follow. Whatever is left over makes the text invalid. With a zone offset
// the result is moved to UTC; without one the time is taken as it stands.
bool TryTextToDateTime(std::string_view Text, System::TDateTime& Value) {
  int year, month, day, hour = 0, minute = 0, second = 0, milli = 0;
  if (!Digits(Text, 4, year) || !Expect(Text, '-') || !Digits(Text, 2, month) || !Expect(Text, '-') ||
      !Digits(Text, 2, day))
    return false;
  int offsetMinutes = 0;
  if (!Text.empty()) {
    // A date that ends here means midnight, from the zeros set above. Blanks after the date are
    // not skipped, so callers trim first.
    if (Text.front() != ' ' && Text.front() != 'T') return false;
    Text.remove_prefix(1);
    if (!Digits(Text, 2, hour) || !Expect(Text, ':') || !Digits(Text, 2, minute)) return false;
    if (Expect(Text, ':')) {
      if (!Digits(Text, 2, second)) return false;
      if (Expect(Text, '.')) {
        // Any number of fraction digits; milliseconds are kept.
        int scale = 100;
        std::size_t n = 0;
        while (n < Text.size() && Text[n] >= '0' && Text[n] <= '9') {
          milli += (Text[n] - '0') * scale;
          // The scale runs 100, 10, 1, 0: ".5" gives 500, and ".1239" gives 123, cut and not
          // rounded, since further digits count nothing.
          scale /= 10;
          ++n;
        }
        if (n == 0) return false;
        Text.remove_prefix(n);
      }
    }
    // Z is an offset of zero, so it is consumed and nothing needs adjusting.
    if (Expect(Text, 'Z')) {
    } else if (!Text.empty() && (Text.front() == '+' || Text.front() == '-')) {
      int sign = Text.front() == '+' ? 1 : -1, zoneHour, zoneMinute;
      Text.remove_prefix(1);
      if (!Digits(Text, 2, zoneHour) || !Expect(Text, ':') || !Digits(Text, 2, zoneMinute)) return false;
      offsetMinutes = sign * (zoneHour * 60 + zoneMinute);
    }
    if (!Text.empty()) return false;
  }
  try {
    // The shape has been checked so far, not the ranges: "2023-02-29" gets here and is refused by
    // EncodeDateTime, whose exception becomes a plain false.
    Value = EncodeDateTime(year, month, day, hour, minute, second, milli);
  } catch (const SysUtils::EConvertError&) {
    return false;
  }
  if (offsetMinutes != 0) {
    std::int64_t d, ms;
    PartsFromDateTime(Value, d, ms);
    // Done on the parts, because before day 0 the fraction of the double runs the other way. For
    // "2024-01-01T00:30+01:00", 1800000 - 3600000 is below 0, so a day is borrowed: 84600000 ms,
    // 23:30 on 2023-12-31.
    ms -= static_cast<std::int64_t>(offsetMinutes) * 60000;
    while (ms < 0) ms += MillisecondsPerDay, --d;
    while (ms >= MillisecondsPerDay) ms -= MillisecondsPerDay, ++d;
    Value = DateTimeFromParts(d, ms);
  }
  return true;
}

// ---- TField

TField::TField(Classes::TComponent* AOwner) : TComponent(AOwner) {}

TField::~TField() {
  // Takes the field out of its dataset, which would otherwise keep a pointer to a destroyed
  // object.
  if (FDataSet) FDataSet->RemoveField(this);
}

void TField::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  // Both datasets are asked before the field leaves the old one, so a refusal by either leaves it
  // where it was. FDataSet isn't assigned here; RemoveField and AddField are left to deal with it.
  if (Value) Value->CheckInactive();
  if (FDataSet) {
    FDataSet->CheckInactive();
    FDataSet->RemoveField(this);
  }
  if (Value) Value->AddField(this);
}

Classes::TComponent* TField::GetParentComponent() const { return FDataSet; }

void TField::SetParentComponent(Classes::TComponent* Value) {
  // A parent that is no dataset, null included, is ignored and the field stays with its present
  // dataset.
  if (auto* dataSet = dynamic_cast<TDataSet*>(Value)) SetDataSet(dataSet);
}

void TField::SetFieldName(const std::string& Value) {
  // The name is fixed while the dataset is open; it can be changed before opening or after
  // closing.
  if (FDataSet && FDataSet->Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
  FFieldName = Value;
}

void TField::SetDisplayLabel(const std::string& Value) {
  if (Value == FDisplayLabel) return;
  FDisplayLabel = Value;
  PropertyChanged(true);
}

void TField::PropertyChanged(bool LayoutAffected) {
  // Nothing is announced while the dataset is closed. Label, width and visibility count as layout;
  // alignment and read-only are reported as an ordinary dataset change.
  if (FDataSet && FDataSet->Active()) FDataSet->DataEvent(LayoutAffected ? deLayoutChange : deDataSetChange, 0);
}

std::string TField::DisplayText() const {
  // The handler replaces the field's own text and starts from an empty string, so one that sets
  // nothing yields an empty text. Its last argument is true here and false in Text().
  if (FOnGetText) {
    std::string text;
    FOnGetText(const_cast<TField*>(this), text, true);
    return text;
  }
  return GetText(true);
}

std::string TField::Text() const {
  if (FOnGetText) {
    std::string text;
    FOnGetText(const_cast<TField*>(this), text, false);
    return text;
  }
  return GetText(false);
}

std::string TField::GetText(bool ForDisplay) const {
  (void)ForDisplay;
  return GetAsString();
}

const TFieldValue& TField::Value() const { return FDataSet ? FDataSet->FieldValue(*this) : NullValue; }

// A field without a dataset is null as well, through NullValue.
bool TField::IsNull() const { return std::holds_alternative<std::monostate>(Value()); }

bool TField::IsRawValue() const { return FDataSet && FDataSet->FieldIsRaw(*this); }

void TField::SetValue(const TFieldValue& Value) { StoreValue(Value); }

// The setters below end here and hand the value to the dataset; the field itself keeps none.
// Without a dataset there is nowhere to put it, so this throws, whereas reading gives null.
void TField::StoreValue(TFieldValue Value) {
  if (!FDataSet) throw EDatabaseError(SysUtils::Format("Field '%s' has no dataset", {DisplayName()}));
  FDataSet->SetFieldValue(*this, std::move(Value));
}

// Null gives an empty text, so a caller that must tell null from "" has to ask IsNull.
std::string TField::GetAsString() const {
  const TFieldValue& v = Value();
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* i = std::get_if<std::int64_t>(&v)) return SysUtils::IntToStr(*i);
  if (auto* d = std::get_if<double>(&v)) return FloatText(*d);
  return {};
}

// The text is stored as given, so an empty one stays an empty string. The integer, float, boolean
// and date classes override this and store null for blank text.
void TField::SetAsStringValue(std::string_view Value) { StoreValue(std::string(Value)); }

// Never returns. Methods with a result, such as TIntegerField::AsLargeInt, rely on that and end
// with this call.
void TField::RaiseInvalid(std::string_view Value, std::string_view Kind) const {
  throw EDatabaseError(SysUtils::Format("'%s' is not a valid %s value for field '%s'", {Value, Kind, DisplayName()}));
}

void TField::RaiseConvert(std::string_view AsWhat) const {
  throw EDatabaseError(SysUtils::Format("Cannot access field '%s' as type %s", {DisplayName(), AsWhat}));
}

std::int32_t TField::AsInteger() const {
  // Goes through the virtual AsLargeInt, so a class that overrides it gets AsInteger too; what is
  // left to do here is the 32-bit range check.
  std::int64_t v = AsLargeInt();
  if (v < INT32_MIN || v > INT32_MAX)
    throw EDatabaseError(SysUtils::Format("Value of field '%s' is out of the Integer range", {DisplayName()}));
  return static_cast<std::int32_t>(v);
}

// The base class refuses typed access, and each class overrides the conversions it supports.
// Reading a blob field AsFloat, for example, ends in one of these.
std::int64_t TField::AsLargeInt() const { RaiseConvert("Integer"); }
void TField::SetAsLargeInt(std::int64_t) { RaiseConvert("Integer"); }
double TField::AsFloat() const { RaiseConvert("Float"); }
void TField::SetAsFloat(double) { RaiseConvert("Float"); }
bool TField::AsBoolean() const { RaiseConvert("Boolean"); }
void TField::SetAsBoolean(bool) { RaiseConvert("Boolean"); }
System::TDateTime TField::AsDateTime() const { RaiseConvert("DateTime"); }
void TField::SetAsDateTime(System::TDateTime) { RaiseConvert("DateTime"); }

// Takes the value by reference so that an override may convert it in place, as TFloatField does.
// The base accepts null and text, which suits string and blob fields.
void TField::Validate(TFieldValue& Value) const {
  if (!std::holds_alternative<std::monostate>(Value) && !std::holds_alternative<std::string>(Value))
    RaiseConvert("String");
}

int TField::Index() const {
  // The position is looked up in the dataset's list on each call; -1 means no dataset or not found
  // there.
  if (!FDataSet) return -1;
  for (int i = 0; i < FDataSet->FieldCount(); ++i)
    if (FDataSet->Fields(i) == this) return i;
  return -1;
}

void TField::SetIndex(int Value) {
  if (FDataSet) FDataSet->MoveField(this, Value);
}

void TField::SetSize(std::int32_t Value) {
  if (FDataSet && FDataSet->Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
  FSize = Value;
}

void TField::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  PropertyChanged(true);
}

void TField::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  PropertyChanged(false);
}

bool TField::CanModify() const {
  return !FReadOnly && !FEngineReadOnly && FDataSet && FDataSet->CanModify() && !IsRawValue();
}

// A stored width of 0 or less means none was set, and the class's default is used.
std::int32_t TField::DisplayWidth() const { return FDisplayWidth > 0 ? FDisplayWidth : DefaultDisplayWidth(); }

void TField::SetDisplayWidth(std::int32_t Value) {
  if (Value == FDisplayWidth) return;
  FDisplayWidth = Value;
  PropertyChanged(true);
}

void TField::SetAlignment(Classes::TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  PropertyChanged(false);
}

void TField::FocusControl() {
  if (!FDataSet || !FDataSet->Active()) return;
  TField* field = this;
  // Passes the address of a local pointer as the event's number. It is valid until DataEvent
  // returns, so a receiver must not keep it.
  FDataSet->DataEvent(deFocusControl, reinterpret_cast<std::intptr_t>(&field));
}

void TField::Assign(const Classes::TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  if (auto* field = dynamic_cast<const TField*>(Source)) {
    // Null is copied as null and not as an empty text. Other values travel as text, so the target
    // must be able to parse what the source writes: an integer 1 reaches a boolean field as True,
    // but a boolean's "True" is refused by an integer field.
    if (field->IsNull())
      Clear();
    else
      SetAsString(field->AsString());
    return;
  }
  TComponent::Assign(Source);
}

// ---- TStringField

TStringField::TStringField(Classes::TComponent* AOwner) : TField(AOwner) { FSize = 20; }

std::int64_t TStringField::AsLargeInt() const {
  std::int64_t v = 0;
  std::string text = AsString();
  // An empty or null text reads as 0; other text must be a whole number or this throws.
  if (!text.empty() && !TryTextToInt64(text, v)) RaiseInvalid(text, "integer");
  return v;
}

double TStringField::AsFloat() const {
  double v = 0;
  std::string text = AsString();
  if (!text.empty() && !TryTextToFloat(text, v)) RaiseInvalid(text, "floating point");
  return v;
}

bool TStringField::AsBoolean() const {
  std::string text = AsString();
  if (text.empty()) return false;
  // Clearing bit 0x20 turns a lower-case letter into its capital. Just the first letter is looked
  // at, so "true", "T" and "yes" are all true, while "1" must be the whole text and "10" is false.
  char c = static_cast<char>(text[0] & ~0x20);
  return c == 'T' || c == 'Y' || text == "1";
}

void TStringField::Validate(TFieldValue& Value) const {
  TField::Validate(Value);
  auto* s = std::get_if<std::string>(&Value);
  // Size counts characters, which in UTF-8 may take several bytes each.
  std::size_t length = s ? CodePage::CharacterCount(*s) : 0;
  // A Size of 0 or less sets no limit, and null has no length to check.
  if (s && FSize > 0 && length > static_cast<std::size_t>(FSize))
    throw EDatabaseError(SysUtils::Format("Value too long for field '%s': %d characters where at most %d fit",
                                          {DisplayName(), static_cast<std::int64_t>(length), FSize}));
}

// ---- TIntegerField

TIntegerField::TIntegerField(Classes::TComponent* AOwner) : TField(AOwner) { FAlignment = Classes::taRightJustify; }

TLargeintField::TLargeintField(Classes::TComponent* AOwner) : TIntegerField(AOwner) {
  // The limits inherited from TIntegerField are opened to the full 64 bits; Validate then tests
  // against these.
  FMinValue = INT64_MIN;
  FMaxValue = INT64_MAX;
}

std::int64_t TIntegerField::AsLargeInt() const {
  const TFieldValue& v = Value();
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
  // Null reads as 0. A value that is neither integer nor null is reported with its text.
  if (std::holds_alternative<std::monostate>(v)) return 0;
  RaiseInvalid(GetAsString(), "integer");
}

double TIntegerField::AsFloat() const { return static_cast<double>(AsLargeInt()); }

void TIntegerField::SetAsFloat(double Value) {
  // The upper bound is exclusive because 2^63 is one more than an int64 holds. Negating the range
  // test also catches NaN, which fails every comparison in it. Fractions are refused, not rounded:
  // 2.5 throws.
  if (!(Value >= -9223372036854775808.0 && Value < 9223372036854775808.0) || Value != std::trunc(Value))
    RaiseInvalid(FloatText(Value), "integer");
  SetAsLargeInt(static_cast<std::int64_t>(Value));
}

bool TIntegerField::AsBoolean() const { return AsLargeInt() != 0; }

void TIntegerField::SetAsStringValue(std::string_view Value) {
  // Blank input clears the field to null instead of being refused as a bad number.
  if (Trimmed(Value).empty()) {
    StoreValue(TFieldValue());
    return;
  }
  std::int64_t v;
  if (!TryTextToInt64(Value, v)) RaiseInvalid(Value, "integer");
  SetAsLargeInt(v);
}

void TIntegerField::Validate(TFieldValue& Value) const {
  if (std::holds_alternative<std::monostate>(Value)) return;
  auto* i = std::get_if<std::int64_t>(&Value);
  if (!i) RaiseConvert("Integer");
  if (*i < FMinValue || *i > FMaxValue)
    throw EDatabaseError(SysUtils::Format("%s is not a valid value for field '%s'. The allowed range is %s to %s",
                                          {SysUtils::IntToStr(*i), DisplayName(), SysUtils::IntToStr(FMinValue),
                                           SysUtils::IntToStr(FMaxValue)}));
}

// ---- TFloatField

TFloatField::TFloatField(Classes::TComponent* AOwner) : TField(AOwner) { FAlignment = Classes::taRightJustify; }

double TFloatField::AsFloat() const {
  const TFieldValue& v = Value();
  if (auto* d = std::get_if<double>(&v)) return *d;
  // An integer held for a float field is accepted on reading and widened.
  if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (std::holds_alternative<std::monostate>(v)) return 0;
  RaiseInvalid(GetAsString(), "floating point");
}

std::int64_t TFloatField::AsLargeInt() const {
  // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. The range is tested after
  // rounding and before the cast, which would be undefined for a double outside int64.
  double v = std::round(AsFloat());
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) RaiseInvalid(FloatText(v), "integer");
  return static_cast<std::int64_t>(v);
}

void TFloatField::SetAsFloat(double Value) { StoreValue(Value); }

void TFloatField::SetAsStringValue(std::string_view Value) {
  if (Trimmed(Value).empty()) {
    StoreValue(TFieldValue());
    return;
  }
  double v;
  if (!TryTextToFloat(Value, v)) RaiseInvalid(Value, "floating point");
  StoreValue(v);
}

void TFloatField::Validate(TFieldValue& Value) const {
  // Integers are converted in place, so that what passes on is a double or null.
  if (auto* i = std::get_if<std::int64_t>(&Value)) Value = static_cast<double>(*i);
  if (std::holds_alternative<std::monostate>(Value)) return;
  auto* d = std::get_if<double>(&Value);
  if (!d) RaiseConvert("Float");
  // Infinity and NaN are refused on this path, as TryTextToFloat refuses them for text.
  if (!std::isfinite(*d)) RaiseInvalid(FloatText(*d), "floating point");
}

// ---- TBooleanField

TBooleanField::TBooleanField(Classes::TComponent* AOwner) : TField(AOwner) {}

bool TBooleanField::AsBoolean() const {
  const TFieldValue& v = Value();
  // Booleans are held as integers. Reading takes any non-zero number as true, while SetAsLargeInt
  // and Validate accept nothing but 0 and 1.
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
  if (std::holds_alternative<std::monostate>(v)) return false;
  RaiseInvalid(GetAsString(), "boolean");
}

void TBooleanField::SetAsBoolean(bool Value) { StoreValue(std::int64_t{Value ? 1 : 0}); }

void TBooleanField::SetAsLargeInt(std::int64_t Value) {
  if (Value != 0 && Value != 1) RaiseInvalid(SysUtils::IntToStr(Value), "boolean");
  SetAsBoolean(Value != 0);
}

std::string TBooleanField::GetAsString() const {
  const TFieldValue& v = Value();
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i ? "True" : "False";
  return TField::GetAsString();  // null, or what the engine held
}

void TBooleanField::SetAsStringValue(std::string_view Value) {
  std::string_view text = Trimmed(Value);
  if (text.empty()) {
    StoreValue(TFieldValue());
    return;
  }
  // The whole trimmed word must match, in any case: "yes" is true, "yeah" is an error. This is
  // stricter than TStringField::AsBoolean, which goes by the first letter.
  for (std::string_view yes : {"True", "T", "Yes", "Y", "1"})
    if (SysUtils::SameText(text, yes)) return SetAsBoolean(true);
  for (std::string_view no : {"False", "F", "No", "N", "0"})
    if (SysUtils::SameText(text, no)) return SetAsBoolean(false);
  RaiseInvalid(Value, "boolean");
}

void TBooleanField::Validate(TFieldValue& Value) const {
  if (std::holds_alternative<std::monostate>(Value)) return;
  auto* i = std::get_if<std::int64_t>(&Value);
  if (!i) RaiseConvert("Boolean");
  // Refused rather than turned into 1, so a stray 2 is reported and not quietly stored as true.
  if (*i != 0 && *i != 1) RaiseInvalid(SysUtils::IntToStr(*i), "boolean");
}

// ---- TDateTimeField

TDateTimeField::TDateTimeField(Classes::TComponent* AOwner) : TField(AOwner) {}

System::TDateTime TDateTimeField::AsDateTime() const {
  const TFieldValue& v = Value();
  if (auto* d = std::get_if<double>(&v)) return *d;
  // Null reads as 0, which is also the valid date 1899-12-30; IsNull tells the two apart.
  if (std::holds_alternative<std::monostate>(v)) return 0;
  RaiseInvalid(GetAsString(), "date and time");
}

void TDateTimeField::SetAsDateTime(System::TDateTime Value) { StoreValue(Value); }

std::string TDateTimeField::GetAsString() const {
  const TFieldValue& v = Value();
  if (auto* d = std::get_if<double>(&v)) return DateTimeToText(*d);
  return TField::GetAsString();
}

void TDateTimeField::SetAsStringValue(std::string_view Value) {
  // Trimmed here because TryTextToDateTime expects a digit first and nothing at the end. The error
  // message still shows the text as it was given.
  std::string_view text = Trimmed(Value);
  if (text.empty()) {
    StoreValue(TFieldValue());
    return;
  }
  System::TDateTime v;
  if (!TryTextToDateTime(text, v)) RaiseInvalid(Value, "date and time");
  StoreValue(v);
}

void TDateTimeField::Validate(TFieldValue& Value) const {
  if (std::holds_alternative<std::monostate>(Value)) return;
  auto* d = std::get_if<double>(&Value);
  if (!d) RaiseConvert("DateTime");
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(*d >= MinDateTime && *d < MaxDateTime)) RaiseInvalid(FloatText(*d), "date and time");
}

// ---- Blob fields

TBlobField::TBlobField(Classes::TComponent* AOwner) : TField(AOwner) {}

std::int64_t TBlobField::BlobSize() const {
  // The size in bytes of the held string; null and values of another type count as 0.
  auto* s = std::get_if<std::string>(&Value());
  return s ? static_cast<std::int64_t>(s->size()) : 0;
}

std::string TBlobField::GetText(bool ForDisplay) const {
  // A grid or label gets a short mark in parentheses instead of the data, chosen by whether there
  // are any bytes. Text() still returns the whole content.
  if (!ForDisplay) return GetAsString();
  return "(" + std::string(BlobSize() > 0 ? KindText() : NullKindText()) + ")";
}

void TBlobField::Validate(TFieldValue& Value) const { TField::Validate(Value); }

void TBlobField::LoadFromStream(Classes::TStream& Stream) {
  // The data is gathered in memory first, so a read that throws leaves the field's value as it
  // was.
  Classes::TMemoryStream data;
  data.CopyFrom(Stream, 0);
  SetAsString(data.DataString());
}

void TBlobField::SaveToStream(Classes::TStream& Stream) const { Stream.WriteBuffer(AsString()); }

void TBlobField::LoadFromFile(std::string_view FileName) {
  Classes::TFileStream file(FileName, Classes::fmOpenRead);
  LoadFromStream(file);
}

void TBlobField::SaveToFile(std::string_view FileName) const {
  Classes::TFileStream file(FileName, Classes::fmCreate);
  SaveToStream(file);
}

void TBlobField::Assign(const Classes::TPersistent* Source) {
  // A source that can save itself to a stream, such as a picture, is stored as the bytes it
  // writes. Others go to TField::Assign, and so does null, which clears the field, since the cast
  // of a null pointer gives null.
  if (auto* picture = dynamic_cast<const Classes::IStreamPersist*>(Source)) {
    Classes::TMemoryStream data;
    picture->SaveToStream(data);
    SetAsString(data.DataString());
    return;
  }
  TField::Assign(Source);
}

void TBlobField::AssignTo(Classes::TPersistent* Dest) const {
  if (auto* target = dynamic_cast<Classes::IStreamPersist*>(Dest)) {
    Classes::TMemoryStream data;
    data.WriteBuffer(AsString());
    // Writing leaves the position at the end, so it is set back for the target to read from the
    // first byte.
    data.SetPosition(0);
    target->LoadFromStream(data);
    return;
  }
  TField::AssignTo(Dest);
}

TMemoField::TMemoField(Classes::TComponent* AOwner) : TBlobField(AOwner) {}

TGraphicField::TGraphicField(Classes::TComponent* AOwner) : TBlobField(AOwner) {}

void TGraphicField::AssignTo(Classes::TPersistent* Dest) const {
  auto* target = dynamic_cast<Classes::IStreamPersist*>(Dest);
  // A target that can't load from a stream is left to the base class, which ends in its general
  // AssignTo.
  if (!target) return TBlobField::AssignTo(Dest);
  std::string data = AsString();
  // Pictures stored by older tools carry a header before the file: a count of 1, the type
  // 0x0100 and the size of what follows. The picture itself starts with "BM".
  std::size_t start = 0;
  // Reads two bytes as a little-endian number. The caller must see to it that at + 1 lies within
  // the data.
  auto word = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(data[at])) |
                                           static_cast<unsigned>(static_cast<unsigned char>(data[at + 1])) << 8; };
  // 8 bytes of header and the two letters make 10, and the size test comes first so that the reads
  // stay within the data. A header starts with the bytes 01 00 00 01. Data without it, such as a
  // plain bitmap that begins with "BM" at once, is passed on from byte 0.
  if (data.size() >= 10 && word(0) == 1 && word(2) == 0x0100 && data.compare(8, 2, "BM") == 0) start = 8;
  Classes::TMemoryStream stream;
  stream.WriteBuffer(std::string_view(data).substr(start));
  stream.SetPosition(0);
  target->LoadFromStream(stream);
}

// ---- The classes' tables

namespace {
bool AlignmentToIdent(std::int32_t Value, std::string& Ident) {
  // Indexed by the enum's number, so the order must follow TAlignment and match the table in
  // IdentToAlignment, or names would come back as another alignment.
  static const char* const names[] = {"taLeftJustify", "taRightJustify", "taCenter"};
  if (Value < 0 || Value > 2) return false;
  Ident = names[Value];
  return true;
}
bool IdentToAlignment(std::string_view Ident, std::int32_t& Value) {
  static const char* const names[] = {"taLeftJustify", "taRightJustify", "taCenter"};
  // Case doesn't matter; for an unknown name Value is left untouched.
  for (std::int32_t i = 0; i < 3; ++i)
    if (SysUtils::SameText(Ident, names[i])) {
      Value = i;
      return true;
    }
  return false;
}

// The published properties every field class has; Alignment's default is the class's own.
template <class C>
TypInfo::TPublish<C> PublishField(const char* ClassName, const TypInfo::TClassInfo& Parent,
                                  Classes::TAlignment DefaultAlignment) {
  TypInfo::TPublish<C> p(ClassName, &Parent);
  // True for TField alone, which publishes the shared properties for its descendants. A descendant
  // repeats just Alignment, to give it a default of its own. DisplayWidth publishes the stored
  // number, as DisplayWidth() would put the class's default in place of 0.
  if (&Parent == &Classes::TComponent::StaticClassInfo())
    p.Property("Alignment", &TField::Alignment, &TField::SetAlignment)
        .Default(DefaultAlignment)
        .Idents(AlignmentToIdent, IdentToAlignment)
        .Property("DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel)
        .Property("DisplayWidth", &TField::StoredDisplayWidth, &TField::SetDisplayWidth)
        .Default(0)
        .Property("FieldName", &TField::FieldName, &TField::SetFieldName)
        .Property("ReadOnly", &TField::ReadOnly, &TField::SetReadOnly)
        .Default(false)
        .Property("Required", &TField::Required, &TField::SetRequired)
        .Default(false)
        .Property("Visible", &TField::Visible, &TField::SetVisible)
        .Default(true)
        .Property("OnChange", &TField::OnChange, &TField::SetOnChange)
        .Property("OnGetText", &TField::OnGetText, &TField::SetOnGetText);
  else
    p.Property("Alignment", &TField::Alignment, &TField::SetAlignment)
        .Default(DefaultAlignment)
        .Idents(AlignmentToIdent, IdentToAlignment);
  return p;
}
}  // namespace

const TypInfo::TClassInfo& TField::StaticClassInfo() {
  // Built on the first call and kept until the program ends, so references to it stay valid. The
  // parent's table is an argument and is therefore built first, whichever class is asked for
  // first.
  static const TypInfo::TClassInfo info =
      PublishField<TField>("TField", Classes::TComponent::StaticClassInfo(), Classes::taLeftJustify);
  return info;
}

const TypInfo::TClassInfo& TStringField::StaticClassInfo() {
  // The default of 20 for Size must equal the FSize the constructor sets; the same goes for each
  // class's alignment here and in its constructor.
  static const TypInfo::TClassInfo info =
      PublishField<TStringField>("TStringField", TField::StaticClassInfo(), Classes::taLeftJustify)
          .Property("Size", &TField::Size, &TField::SetSize)
          .Default(20);
  return info;
}

const TypInfo::TClassInfo& TIntegerField::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      PublishField<TIntegerField>("TIntegerField", TField::StaticClassInfo(), Classes::taRightJustify);
  return info;
}

const TypInfo::TClassInfo& TLargeintField::StaticClassInfo() {
  // The parent is TIntegerField, not TField, so the table follows the C++ inheritance; TMemoField
  // and TGraphicField likewise name TBlobField.
  static const TypInfo::TClassInfo info =
      PublishField<TLargeintField>("TLargeintField", TIntegerField::StaticClassInfo(), Classes::taRightJustify);
  return info;
}

const TypInfo::TClassInfo& TFloatField::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      PublishField<TFloatField>("TFloatField", TField::StaticClassInfo(), Classes::taRightJustify);
  return info;
}

const TypInfo::TClassInfo& TBooleanField::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      PublishField<TBooleanField>("TBooleanField", TField::StaticClassInfo(), Classes::taLeftJustify);
  return info;
}

const TypInfo::TClassInfo& TDateTimeField::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      PublishField<TDateTimeField>("TDateTimeField", TField::StaticClassInfo(), Classes::taLeftJustify);
  return info;
}

const TypInfo::TClassInfo& TBlobField::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      PublishField<TBlobField>("TBlobField", TField::StaticClassInfo(), Classes::taLeftJustify);
  return info;
}

const TypInfo::TClassInfo& TMemoField::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      PublishField<TMemoField>("TMemoField", TBlobField::StaticClassInfo(), Classes::taLeftJustify);
  return info;
}

const TypInfo::TClassInfo& TGraphicField::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      PublishField<TGraphicField>("TGraphicField", TBlobField::StaticClassInfo(), Classes::taLeftJustify);
  return info;
}

const TypInfo::TClassInfo& FieldClassOf(TFieldType DataType) {
  // Every listed type but ftString and ftUnknown returns its class here. Those two, and a number
  // outside the enum, leave the switch and get TStringField, so the caller always receives a
  // usable class.
  switch (DataType) {
    case ftInteger: return TIntegerField::StaticClassInfo();
    case ftLargeint: return TLargeintField::StaticClassInfo();
    case ftBoolean: return TBooleanField::StaticClassInfo();
    case ftFloat: return TFloatField::StaticClassInfo();
    case ftDateTime: return TDateTimeField::StaticClassInfo();
    case ftBlob: return TBlobField::StaticClassInfo();
    case ftMemo: return TMemoField::StaticClassInfo();
    case ftGraphic: return TGraphicField::StaticClassInfo();
    case ftString:
    case ftUnknown: break;
  }
  return TStringField::StaticClassInfo();
}

}  // namespace DB
