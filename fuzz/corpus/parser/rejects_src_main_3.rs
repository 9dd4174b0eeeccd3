impl Inherent {}
