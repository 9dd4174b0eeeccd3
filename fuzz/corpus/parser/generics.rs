fn f<'a, T>(x: impl for<'b> Fn(&'b T) -> &'a T + Send) -> Box<dyn Iterator<Item = Vec<Vec<T>>> + 'a> where T: Clone, for<'c> &'c T: Into<u8> { loop {} }
