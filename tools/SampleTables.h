#pragma once
// The column layouts of the tables a sample practice holds, in table order. Each enum names the
// positions of one table's columns; the matching function gives the field descriptors.

#include <vector>

#include "access/paradox/FieldDef.h"

namespace molvera::tools {

enum PatientColumn {
  kPatCode, kPatSurname, kPatName, kPatTitle, kPatSex, kPatBirthDate, kPatBirthPlace, kPatAddress,
  kPatCity, kPatCap, kPatProvince, kPatCf, kPatVatNumber, kPatPhone, kPatWorkPhone, kPatMobile, kPatFax,
  kPatEmail, kPatProfession, kPatSurnameF, kPatNameF, kPatAddressF, kPatCityF, kPatCapF, kPatProvinceF,
  kPatCfF, kPatCassa, kPatBadge, kPatSms, kPatPrivacy, kPatInserted, kPatModified, kPatFamilyDoctor,
  kPatBalance, kPatNotes, kPatPhoto, kPatientColumns
};

enum FolderColumn {
  kFolCode, kFolNumber, kFolOpened, kFolDescription, kFolDoctor, kFolCashBank, kFolGiroBank, kFolAccount,
  kFolEstimate, kFolDiscount, kFolDiscountAmount, kFolDiscounted, kFolDone, kFolAccrued, kFolPayments,
  kFolInvoiced, kFolPaymentDate, kFolBalance, kFolDueDates, kFolDisabled, kFolCurrency, kFolHeading,
  kFolAnamnesisNote, kFolAnam1, kFolAnam2, kFolAnam3, kFolAnam4, kFolClosed, kFolderColumns
};

enum ClinicalColumn {
  kClinCode, kClinFolder, kClinTooth, kClinTreatment, kClinAuto, kClinSequence, kClinDescription, kClinDate,
  kClinPrice, kClinDiscounted, kClinDone, kClinDoneDate, kClinState, kClinConvention, kClinDoctor,
  kClinCurrency, kClinSurfaces, kClinNote, kClinicalColumns
};

enum MovementColumn {
  kMovCode, kMovFolder, kMovDate, kMovKind, kMovDescription, kMovAmount, kMovWithholding, kMovVat,
  kMovCurrency, kMovAccount, kMovCashBank, kMovGiroBank, kMovDoctor, kMovPaid, kMovDue, kMovInvoiceNumber,
  kMovDueDate, kMovPayment, kMovPrinted, kMovNote, kMovementColumns
};

enum ImageColumn {
  kImgCode, kImgFolder, kImgPath, kImgTooth, kImgDescription, kImgDate, kImgKind, kImgNote, kImageColumns
};

// The price list with "Valuta" and "Tipo"; the plain one lacks those two columns.
enum PriceColumn {
  kPriceTreatment, kPriceSequence, kPriceDescription, kPricePrice, kPriceTime, kPriceCurrency, kPriceKind,
  kPriceNote, kPriceColumns
};

enum AgendaColumn {
  kAgDate, kAgTime, kAgPatient, kAgCode, kAgPhone, kAgDescription, kAgDuration, kAgDoctor, kAgState,
  kAgColour, kAgNote, kAgendaColumns
};

std::vector<paradox::FieldDef> PatientFields();
std::vector<paradox::FieldDef> FolderFields();
std::vector<paradox::FieldDef> ClinicalFields();
std::vector<paradox::FieldDef> MovementFields();
std::vector<paradox::FieldDef> ImageFields();
// withCurrencyAndKind false: the columns without kPriceCurrency and kPriceKind.
std::vector<paradox::FieldDef> PriceFields(bool withCurrencyAndKind);
std::vector<paradox::FieldDef> AgendaFields();

}  // namespace molvera::tools
