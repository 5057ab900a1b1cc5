// Identifiers of the dialog tests' resources.
#define IDD_UNITS 100
#define IDD_UNITS_SHELL 101
#define IDD_UNITS_SANS 102
#define IDD_UNITS_TAHOMA 103
#define IDD_UNITS_PLAIN 104
#define IDD_CENTERED 105
#define IDD_SETTINGS 110
#define IDM_SETTINGS 200
// The control identifiers run from 1001 to 1007 without gap or repeat, so a new one should take an
// unused number.
#define IDC_NAME 1001
#define IDC_KIND 1002
#define IDC_VERBOSE 1003
#define IDC_FAST 1004
#define IDC_SLOW 1005
#define IDC_TREE 1006
#define IDC_NOTES 1007
#define ID_FILE_CLOSE2 2001
