() impl Inherent {}
